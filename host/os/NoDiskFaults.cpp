#include "DiskFaults.h"

namespace host {

int diskFaultOfNextChange()
{
    return 0;
}

} // namespace host
