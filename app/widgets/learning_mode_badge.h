#pragma once

#include "widgets/pill.h"

// The pill marking a stored word study: the learning-mode purple, a school-cap icon and
// "learning_mode_content". Stateless: pages build it anew when the language changes.
class LearningModeBadge final : public Pill
{
    Q_OBJECT

public:
    explicit LearningModeBadge(QWidget *parent = nullptr);

    // The small form inside list rows and section headers, saying "learning".
    static Pill *small(QWidget *parent);
};
