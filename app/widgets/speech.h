#pragma once

#include <QString>

// Text to speech as the screens use it: a language, then a text to speak. Implementations report
// their failures on the debug console only; no call fails towards the caller. UI thread only.
class Speech
{
public:
    virtual ~Speech();
    // A BCP 47 tag such as "en-US".
    virtual void setLanguage(const QString &language) = 0;
    virtual void setRate(double rate) = 0; // -1 to 1; 0 is the voice's normal pace
    virtual void setVolume(double volume) = 0; // 0 to 1
    virtual void speak(const QString &text) = 0;
    virtual void stop() = 0;

    // The process-wide engine the root installs, or nullptr while none is.
    static Speech *current();
    static void setCurrent(Speech *speech);
};
