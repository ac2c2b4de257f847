/*
 * Produces no sound: language changes and spoken texts go into one list in call order, each
 * prefixed with its kind.
 */
#pragma once

#include "widgets/speech.h"

#include <QStringList>

// Records what it is asked to say.
class FakeSpeech final : public Speech
{
public:
    void setLanguage(const QString &language) override
    {
        calls.append(QStringLiteral("language ") + language);
    }
    void setRate(double) override {}
    void setVolume(double) override {}
    void speak(const QString &text) override { calls.append(QStringLiteral("speak ") + text); }
    // Only counted, so calls does not show whether a stop came before or after a speak.
    void stop() override { ++stops; }

    QStringList calls;
    int stops = 0;
};
