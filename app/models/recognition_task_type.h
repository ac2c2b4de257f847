#pragma once

// The quick recognitions of the Zephora action whose durations the adaptive time limits follow.
enum class RecognitionTaskType {
    LanguageDetection,
    ImageRecognition,
    QrCodeRecognition,
};
