#pragma once

#include <QFrame>

// A small purple pill with a school icon and "learning_mode_content", marking a stored word
// study. Stateless: pages build it anew when the language changes.
class LearningModeBadge final : public QFrame
{
    Q_OBJECT

public:
    explicit LearningModeBadge(QWidget *parent = nullptr);
};
