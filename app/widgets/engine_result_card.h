#pragma once

#include "models/engine.h"
#include "widgets/frame_repaint.h"

#include <QFrame>

#include <functional>

class EngineIcon;
class FoldBox;
class LoadingDotsWidget;
class PolishManagerProvider;
class QLabel;

// The page's side of a polish or explanation card: which cards are expanded lives in the page.
struct PolishCardHooks
{
    std::function<bool(const QString &engineId)> isExpanded; // absent counts as expanded
    std::function<void(const QString &engineId)> toggle;
    std::function<void(const QString &engineId, bool expanded)> setExpanded;
};

// What the polish and explanation cards share: one engine's header (icon, name, loading dots,
// model line, status icon, then the kind's own buttons), a body that folds to the page's
// expansion entry, and the following of the polish holder. A card keeps no results: a chunk of
// its own engine repaints it alone, at most once a frame; a coarse notification repaints it only
// when its values moved, and hands it the engine's edited record. What each kind shows, and how,
// is its own.
class EngineResultCard : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = FrameRepaint::kFrameMs;

    const Engine &engine() const { return m_engine; }
    bool isExpanded() const;
    int renderCount() const { return m_renders; }
    FoldBox &fold() const { return *m_fold; }

    // The page took the card off: it follows the holder no more and asks the page for nothing.
    void detach();
    // Shows the holder's values now (its notifications end there).
    virtual void refresh() = 0;
    // Shows its texts in the interface language now in force.
    virtual void retranslate() = 0;
    // Re-reads the page's expansion entry.
    virtual void syncExpanded() = 0;

    // The small grey line under the name: the model's name, else the custom model, else empty.
    static QString modelLine(const Engine &engine);
    // Copies a non-empty text and tells the user how it went; an empty text does nothing.
    static void copyText(const QString &text);

protected:
    enum class Status {
        none,
        done,
        failed
    };

    EngineResultCard(Engine engine, PolishManagerProvider &polish, PolishCardHooks hooks,
                     QWidget *parent);

    // Whether the holder's values for this engine differ from the ones shown.
    virtual bool isStale() const = 0;

    // Lays the card out: the header with `buttons` after the status icon, then `body` folded to
    // the page's entry. Called once by the kind's constructor, after it has built both.
    void assemble(const QList<QWidget *> &buttons, QWidget *body);
    // Takes the engine's current record from the holder: an engine edited in the settings keeps
    // its id, and the card shows and sends with its new name, model, key and address.
    void followEngine();
    void setLoading(bool loading);
    void showStatus(Status status);
    void countRender() { ++m_renders; }
    // A repaint shows the values now: the one waiting for the frame is no longer needed.
    void unschedule() { m_frame.cancel(); }
    // Asks the page to flip or set this engine's entry.
    void toggleExpanded();
    void setExpanded(bool expanded);

    PolishManagerProvider &polish() const { return m_polish; }

    void showEvent(QShowEvent *event) override;

private:
    void schedule() { m_frame.schedule(); }

    Engine m_engine;
    PolishManagerProvider &m_polish;
    PolishCardHooks m_hooks;
    int m_renders = 0;
    FrameRepaint m_frame{this, &EngineResultCard::refresh};

    EngineIcon *m_icon;
    QLabel *m_name;
    LoadingDotsWidget *m_dots;
    QLabel *m_model;
    QLabel *m_status;
    FoldBox *m_fold = nullptr;
};
