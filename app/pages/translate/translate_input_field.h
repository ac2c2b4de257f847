#pragma once

#include "widgets/exact_text_edit.h"

#include <functional>

// The translate page's input: a borderless multi-line field that keeps its text exactly, where
// Enter sends the trimmed text (when there is any) and Shift+Enter inserts a new line. While an image is being recognised the
// field is disabled with its own hint and every key is left to it.
class TranslateInputField final : public ExactTextEdit
{
    Q_OBJECT

public:
    explicit TranslateInputField(std::function<void(QString trimmed)> onSubmit,
                                 QWidget *parent = nullptr);

    void setRecognizing(bool recognizing);
    bool isRecognizing() const { return m_recognizing; }
    void retranslate();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void(QString)> m_onSubmit;
    bool m_recognizing = false;
};
