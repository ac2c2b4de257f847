#pragma once

#include <QHash>
#include <QList>
#include <QString>

class BinaryMessenger;

// "tavolune/macos_language": language detection on CLD2. Answers on the main thread before
// returning; stateless.
namespace macos_language {

inline constexpr auto kChannel = "tavolune/macos_language";

struct Hypothesis
{
    QString lang;
    double prob = 0.0;
};

struct Detection
{
    QList<Hypothesis> hypotheses; // most likely first
    QString dominant; // empty when there is none
};

// The recognizer: at most min(max, 3) hypotheses, probabilities weighed by the hints.
Detection detect(const QString &text, const QHash<QString, double> &hints, int max);

// The hints used when the caller sends none.
QHash<QString, double> builtInHints();

void registerChannel(BinaryMessenger &messenger);

} // namespace macos_language
