#pragma once

namespace host {

// What screen readers are told of the controls where Qt's own account misleads them: a picture
// box is an image, the status bar a status bar, and a combo box goes by its accessible name
// rather than by the text it shows. Safe to call any number of times.
void useAccessibleRoles();

} // namespace host
