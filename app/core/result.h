#pragma once

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// Why an operation failed. Callers branch on the kind; the text is for logs and toasts.
enum class ErrorKind {
    Timeout,
    Canceled,
    Network,
    HttpStatus,
    Service,
    Parse,
    Storage,
    Failed
};

struct Error
{
    ErrorKind kind = ErrorKind::Failed;
    QString message;
    int httpStatus = 0;
    int code = 0; // the native code behind a storage failure (SQLite's result code), else 0
};

// Stand-in for std::expected<T, Error> until C++23; same member names.
template <typename T>
class [[nodiscard]] Result
{
public:
    Result() requires std::is_default_constructible_v<T> : m_data(std::in_place_index<0>) {}
    Result(T value)
        : m_data(std::in_place_index<0>, std::move(value))
    {}
    Result(Error error)
        : m_data(std::in_place_index<1>, std::move(error))
    {}

    bool has_value() const { return m_data.index() == 0; }
    explicit operator bool() const { return has_value(); }
    const T &value() const & { return std::get<0>(m_data); }
    T &value() & { return std::get<0>(m_data); }
    T &&value() && { return std::get<0>(std::move(m_data)); }
    const Error &error() const { return std::get<1>(m_data); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    template <typename U>
    T value_or(U &&fallback) const &
    {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, Error> m_data;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
    {}

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    const Error &error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

// Shorthand for a failure result: `return fail(ErrorKind::Parse, u"not JSON"_s);`
inline Error fail(ErrorKind kind, QString message, int httpStatus = 0)
{
    return Error{kind, std::move(message), httpStatus};
}
