// What palvane.exe declares to Windows in its manifest, read back through the system's own
// activation contexts, as the loader reads it when the program starts: a manifest that the
// system cannot parse, or whose dependency it cannot find, keeps the program from starting at all.

#include <QDir>
#include <QTest>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// QueryActCtxSettingsW takes a setting's namespace and its name as separate arguments, and
// longPathAware is looked up in this namespace.
const wchar_t windowsSettings2016[] = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

// This deleter lets the unique_ptr below release the activation context when the test object is
// destroyed, so every test slot can share the one context made in initTestCase.
struct ReleaseContext {
    void operator()(void *context) const { ReleaseActCtx(context); }
};
using Context = std::unique_ptr<void, ReleaseContext>;

// GetLastError is read when the message is built, so this must be called right after the failing
// call and before any other call that sets the thread's last error.
QString lastError()
{
    return QStringLiteral("error %1").arg(GetLastError());
}

} // namespace

class TestExecutable : public QObject {
    Q_OBJECT

    Context m_context;

    // CreateActCtxW takes a Windows path in wide characters, so the PALVANE_EXE path is turned to
    // backslashes and a std::wstring here.
    static std::wstring executable()
    {
        return QDir::toNativeSeparators(QStringLiteral(PALVANE_EXE)).toStdWString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The string is held in a local because request.lpSource points into it and must stay
        // valid through CreateActCtxW.
        const std::wstring path = executable();
        ACTCTXW request = {};
        request.cbSize = sizeof request;
        // The flag tells the system to read lpResourceName. Resource 1 is the manifest the loader
        // reads for an .exe, so the context matches the one the program starts with.
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(1);
        // On failure CreateActCtxW returns INVALID_HANDLE_VALUE, not null. A failed QVERIFY2 in
        // initTestCase stops every test of this class.
        const HANDLE context = CreateActCtxW(&request);
        QVERIFY2(context != INVALID_HANDLE_VALUE,
                 qPrintable(QStringLiteral("The manifest of %1 is missing or refused: %2")
                                .arg(QString::fromStdWString(path), lastError())));
        // Ownership passes to m_context only after the handle is known to be valid, so the deleter
        // never releases INVALID_HANDLE_VALUE.
        m_context.reset(context);
    }

    void settings_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        const QString space2016 = QString::fromWCharArray(windowsSettings2016);
        QTest::newRow("long paths") << space2016 << "longPathAware" << "true";
    }
    void settings()
    {
        QFETCH(QString, space);
        QFETCH(QString, name);
        QFETCH(QString, value);
        // The buffer is zero-filled, so a value shorter than 256 characters still ends in a null.
        // QString::fromWCharArray without a size reads up to that null, and std::size gives the
        // count in characters (256), which is what the call expects.
        wchar_t buffer[256] = {};
        SIZE_T length = 0;
        const bool found = QueryActCtxSettingsW(0, m_context.get(), space.toStdWString().c_str(),
                                                name.toStdWString().c_str(), buffer,
                                                std::size(buffer), &length);
        QVERIFY2(found, qPrintable(QStringLiteral("%1 is not declared: %2").arg(name, lastError())));
        QCOMPARE(QString::fromWCharArray(buffer), value);
    }

    // The dependency is resolved by the system: what the program gets is what it will load.
    void commonControlsVersion6()
    {
        // Each answer carries its texts after its structure: asked for its size first.
        const auto query = [this](DWORD *index, ULONG what, QByteArray &answer) {
            // The first call has no buffer and only reports the needed size in length. The second
            // call fills the buffer sized from it. A length of 0 is taken as failure without a
            // second call.
            SIZE_T length = 0;
            QueryActCtxW(0, m_context.get(), index, what, nullptr, 0, &length);
            answer.resize(qsizetype(length));
            return length > 0
                && QueryActCtxW(0, m_context.get(), index, what, answer.data(), length, &length);
        };
        QByteArray answer;
        // A null index asks about the context as a whole; the answer's ulAssemblyCount bounds the
        // loop below.
        QVERIFY2(query(nullptr, ActivationContextDetailedInformation, answer), qPrintable(lastError()));
        const DWORD count =
            reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION *>(answer.constData())
                ->ulAssemblyCount;
        QStringList assemblies;
        for (DWORD index = 1; index <= count; ++index) {
            QVERIFY2(query(&index, AssemblyDetailedInformationInActivationContext, answer),
                     qPrintable(lastError()));
            const auto *assembly = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION *>(
                answer.constData());
            // The identity pointer points into answer, which the next query resizes and
            // overwrites, so the text is copied out now.
            assemblies << QString::fromWCharArray(assembly->lpAssemblyEncodedAssemblyIdentity);
        }
        const auto controls = std::find_if(assemblies.cbegin(), assemblies.cend(),
                                           [](const QString &identity) {
            // The comma after the name makes this match only that assembly name, not a longer name
            // that starts the same way.
            return identity.startsWith(QLatin1String("Microsoft.Windows.Common-Controls,"));
        });
        QVERIFY2(controls != assemblies.cend(), qPrintable(assemblies.join('\n')));
        // The text "version=\"6." matches any 6.x version in the encoded identity. On failure, the
        // message shows the whole identity that was found.
        QVERIFY2(controls->contains(QLatin1String("version=\"6.")), qPrintable(*controls));
    }
};

// The GUI-less main builds no widgets, because the test only calls Windows APIs.
QTEST_GUILESS_MAIN(TestExecutable)
#include "tst_executable.moc"
