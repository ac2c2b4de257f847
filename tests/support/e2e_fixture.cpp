#include "support/e2e_fixture.h"

#include "support/e2e_values.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;

namespace testsupport {

bool E2eFixture::setUpDesktop()
{
    if (QGuiApplication::platformName() != u"xcb"_s) {
        qWarning().noquote() << u"not on the X test desktop:"_s << QGuiApplication::platformName();
        return false;
    }
    qputenv("TAVOLUNE_PAYLOAD_KEY", e2e::kPayloadKey);
    if (!m_service.listen()) {
        qWarning("the fake service does not listen");
        return false;
    }
    if (!m_x.ok()) {
        qWarning("no connection to the X server");
        return false;
    }
    return true;
}

bool E2eFixture::startTray()
{
    return m_tray.start(m_x, e2e::kEventTimeout);
}

AppProcess &E2eFixture::newProgram()
{
    m_app = std::make_unique<AppProcess>();
    return *m_app;
}

void E2eFixture::chooseLanguage(const QString &languageCode, const QString &countryCode)
{
    QSettings preferences(preferencesFile(), QSettings::IniFormat);
    preferences.setValue(u"locale_languageCode"_s, languageCode);
    preferences.setValue(u"locale_countryCode"_s, countryCode);
}

QString E2eFixture::preferencesFile() const
{
    return m_app->homeDirectory() + u"/.config/tavolune/preferences.ini"_s;
}

bool E2eFixture::startProgram(const std::function<bool()> &ready)
{
    if (!m_app)
        newProgram();
    if (!m_app->start(m_service.baseUrl()))
        return false;
    if (ready)
        return QTest::qWaitFor(ready, e2e::kStartTimeout);
    return QTest::qWaitFor([this] { return shown(); }, e2e::kStartTimeout);
}

bool E2eFixture::shown()
{
    return m_x.shownWindowOf(m_app->pid()) != 0;
}

bool E2eFixture::closeWindow()
{
    return closeShownWindow(m_x, m_app->pid(), e2e::kEventTimeout);
}

bool E2eFixture::pressUntil(const QString &keys, const std::function<bool()> &happened)
{
    // Five presses, four seconds apart.
    return testsupport::pressUntil(keys, happened, 16000);
}

bool E2eFixture::copyWithXclip(const QString &type, const QByteArray &bytes)
{
    const xcb_window_t before = m_x.selectionOwner("CLIPBOARD");
    QProcess xclip;
    // Its background half keeps the pipes: leave its output alone.
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, type});
    if (!xclip.waitForStarted(10000))
        return false;
    xclip.write(bytes);
    xclip.closeWriteChannel();
    // The test's events go on meanwhile: the program may ask this process about the clipboard it
    // held until then.
    if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; },
                         e2e::kEventTimeout))
        return false;
    return QTest::qWaitFor(
            [&] {
                const xcb_window_t owner = m_x.selectionOwner("CLIPBOARD");
                return owner != 0 && owner != before;
            },
            e2e::kEventTimeout);
}

void E2eFixture::endProgram(int tailLines)
{
    if (QTest::currentTestFailed() && m_app)
        qWarning().noquote() << u"program output:\n"_s + m_app->tail(tailLines);
    m_app.reset();
    m_tray.stop();
}

} // namespace testsupport
