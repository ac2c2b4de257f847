#pragma once

#include <QObject>

#include <concepts>
#include <coroutine>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// The one way to wait for a dialog's answer, or for any one signal of an object that may go away
// on its own (WA_DeleteOnClose, deleteLater, a parent that takes it down):
//
//     auto answer = answerOf(dialog, &QDialog::finished); // before the dialog can answer
//     dialog->open();
//     const std::optional<int> result = co_await answer;
//
// The answer is queued to a receiver that lives in the waiting coroutine's frame, not to the
// sender: a dialog that deletes itself as it closes cannot take the answer with it, and the
// waiter never resumes inside the dialog's own call. A sender destroyed without sending ends the
// wait with no answer (std::nullopt, or false for a signal without arguments). The answerOf
// object must stay where it was made until it has been awaited (keep it a local). UI thread.
template <typename... Args>
class AnswerOf
{
public:
    using Answer = std::conditional_t<
            sizeof...(Args) == 0, bool,
            std::conditional_t<sizeof...(Args) == 1,
                               std::optional<std::tuple_element_t<0, std::tuple<Args..., int>>>,
                               std::optional<std::tuple<Args...>>>>;

    template <typename Sender, typename Owner, typename... Params>
    requires std::derived_from<Sender, Owner> AnswerOf(Sender *sender,
                                                       void (Owner::*signal)(Params...))
    {
        // `this` is stable: the object is never moved (no move constructor) and m_receiver, which
        // holds the connections and the queued calls, goes with it.
        m_answering = QObject::connect(
                sender, signal, &m_receiver,
                [this](const std::remove_cvref_t<Params> &...values) {
                    if (!m_answered) {
                        m_answered = true;
                        if constexpr (sizeof...(Args) == 1)
                            m_answer.emplace(values...);
                        else if constexpr (sizeof...(Args) > 1)
                            m_answer.emplace(std::tuple<Args...>(values...));
                    }
                    end();
                },
                Qt::QueuedConnection);
        m_ending = QObject::connect(
                sender, &QObject::destroyed, &m_receiver, [this] { end(); }, Qt::QueuedConnection);
    }
    AnswerOf(const AnswerOf &) = delete;
    AnswerOf &operator=(const AnswerOf &) = delete;

    // Awaited through a small handle: g++ 12 copies an awaiter that is an lvalue.
    auto operator co_await() &noexcept
    {
        struct Awaiter
        {
            AnswerOf *answer;
            bool await_ready() const noexcept { return answer->m_ended; }
            void await_suspend(std::coroutine_handle<> waiting) noexcept
            {
                answer->m_waiting = waiting;
            }
            Answer await_resume() { return answer->take(); }
        };
        return Awaiter{this};
    }

private:
    Answer take()
    {
        if constexpr (sizeof...(Args) == 0)
            return m_answered;
        else
            return std::move(m_answer);
    }

    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        // Later calls (the sender's destruction after its answer) find nothing to do.
        QObject::disconnect(m_answering);
        QObject::disconnect(m_ending);
        if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

    QObject m_receiver;
    QMetaObject::Connection m_answering;
    QMetaObject::Connection m_ending;
    std::coroutine_handle<> m_waiting;
    bool m_ended = false;
    bool m_answered = false;
    std::conditional_t<sizeof...(Args) == 0, bool, Answer> m_answer{};
};

template <typename Sender, typename Owner, typename... Params>
requires std::derived_from<Sender, Owner> AnswerOf<std::remove_cvref_t<Params>...>
answerOf(Sender *sender, void (Owner::*signal)(Params...))
{
    return AnswerOf<std::remove_cvref_t<Params>...>(sender, signal);
}
