/*
 * Keeps the open routes as a stack of built pages and makes the top one current in the host
 * widget. replace() and push() build the new entry first and touch the stack only when the name is
 * known; both, like pop(), then call showTop(), which announces the change. push() returns an id,
 * and a coroutine awaiting result() with that id is parked in m_waiters until pop() or the
 * destructor resumes it. The await therefore has to begin while the route is still on the stack.
 */
#include "router/route_stack.h"

#include <QStackedWidget>
#include <QUrlQuery>
#include <QWidget>

using namespace Qt::StringLiterals;

RouteStack::RouteStack(QList<RoutePage> pages, QStackedWidget *host, QObject *parent)
    : QObject(parent)
    , m_pages(std::move(pages))
    , m_host(host)
{
    s_instance = this;
}

RouteStack::~RouteStack()
{
    if (s_instance == this)
        s_instance = nullptr;
    // Pushed routes still open at exit: their waits end rather than stay suspended for good.
    resumeWaiters(0, {});
    // The host may have deleted its pages already; the guarded pointers are null then, and
    // deleting null does nothing.
    for (const Entry &entry : std::as_const(m_stack))
        delete entry.page.data();
}

RouteStack *RouteStack::instance()
{
    return s_instance;
}

Result<void> RouteStack::start(const QString &name)
{
    // On an empty stack replace() has nothing to remove, so popped() is not emitted for the first
    // route.
    return replace(name);
}

QString RouteStack::currentRoute() const
{
    if (m_stack.isEmpty())
        return {};
    const Entry &top = m_stack.constLast();
    if (top.args.parameters.isEmpty())
        return top.name;
    // Keys and values are encoded before they are added, so a separator inside a value cannot
    // split the query: q = "a&b" gives "?q=a%26b".
    QUrlQuery query;
    for (auto it = top.args.parameters.cbegin(); it != top.args.parameters.cend(); ++it)
        query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                           QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
    return top.name + u'?' + query.toString(QUrl::FullyEncoded);
}

QMap<QString, QString> RouteStack::currentParameters() const
{
    return m_stack.isEmpty() ? QMap<QString, QString>() : m_stack.constLast().args.parameters;
}

QVariant RouteStack::currentArguments() const
{
    return m_stack.isEmpty() ? QVariant() : m_stack.constLast().args.arguments;
}

QWidget *RouteStack::currentPage() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.constLast().page.data();
}

bool RouteStack::isCovered(const QObject *object) const
{
    // Climbs from the object through its parents and compares each with all pages but the top one.
    // With three routes open, entries 0 and 1 are tested; with one route, or a null object, the
    // answer is false.
    for (const QObject *it = object; it; it = it->parent()) {
        for (qsizetype i = 0; i + 1 < m_stack.size(); ++i) {
            if (m_stack.at(i).page == it)
                return true;
        }
    }
    return false;
}

std::optional<RouteStack::Entry> RouteStack::makeEntry(const QString &name, RouteArgs args)
{
    const auto page = std::find_if(m_pages.cbegin(), m_pages.cend(),
                                   [&name](const RoutePage &p) { return p.name == name; });
    if (page == m_pages.cend())
        return std::nullopt;
    Entry entry{m_nextId++, name, std::move(args), nullptr};
    // The parent goes into a copy only, because it is valid just while the builder runs; the
    // arguments kept in the entry stay without it.
    RouteArgs inPlace = entry.args;
    inPlace.parent = m_host;
    QWidget *widget = page->build ? page->build(inPlace) : new QWidget(m_host);
    entry.page = widget;
    if (m_host)
        m_host->addWidget(widget);
    return entry;
}

Result<void> RouteStack::replace(const QString &name, QMap<QString, QString> parameters)
{
    // Built before the old page goes, so an unknown name leaves the shown route untouched.
    std::optional<Entry> entry = makeEntry(name, RouteArgs{std::move(parameters), {}});
    if (!entry)
        return fail(ErrorKind::Failed, u"unknown route "_s + name);
    if (!m_stack.isEmpty()) {
        Entry old = m_stack.takeLast();
        // Deleted at once, not later: a caller running inside the old page must not touch it after
        // this.
        delete old.page.data();
        Q_EMIT popped(old.id, {});
    }
    m_stack.append(std::move(*entry));
    showTop();
    return {};
}

Result<int> RouteStack::push(const QString &name, QVariant arguments)
{
    std::optional<Entry> entry = makeEntry(name, RouteArgs{{}, std::move(arguments)});
    if (!entry)
        return fail(ErrorKind::Failed, u"unknown route "_s + name);
    const int id = entry->id;
    m_stack.append(std::move(*entry));
    showTop();
    return id;
}

struct RouteStack::PopAwaiter
{
    RouteStack *stack;
    int id;
    QVariant *value;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        stack->m_waiters.append({id, handle, value});
    }
    void await_resume() const noexcept {}
};

QCoro::Task<QVariant> RouteStack::result(int id)
{
    QVariant value;
    // value lives in this coroutine's frame, which stays in place while suspended, so the waiter
    // can hold a plain pointer to it.
    co_await PopAwaiter{this, id, &value};
    co_return value;
}

void RouteStack::resumeWaiters(int id, const QVariant &value)
{
    QList<Waiter> due;
    // Walking backwards keeps the remaining indexes valid after takeAt(), and prepending restores
    // the order in which the waiters arrived. Route ids start at 1, which leaves 0 free to mean
    // all of them.
    for (qsizetype i = m_waiters.size() - 1; i >= 0; --i) {
        if (id == 0 || m_waiters.at(i).id == id)
            due.prepend(m_waiters.takeAt(i));
    }
    // A resumed caller may push or pop again: the list is settled first.
    for (const Waiter &waiter : std::as_const(due)) {
        *waiter.value = value;
        // The value has to be written first, since the coroutine reads it as soon as it resumes.
        waiter.handle.resume();
    }
}

Result<void> RouteStack::pop(QVariant result)
{
    if (m_stack.size() < 2)
        return fail(ErrorKind::Failed, u"no route to go back to"_s);
    Entry old = m_stack.takeLast();
    delete old.page.data();
    // The page below is shown before popped() and the waiters run, so a resumed caller already
    // finds itself on the route it came back to.
    showTop();
    Q_EMIT popped(old.id, result);
    resumeWaiters(old.id, result);
    return {};
}

void RouteStack::showTop()
{
    if (m_host && !m_stack.isEmpty() && m_stack.constLast().page)
        m_host->setCurrentWidget(m_stack.constLast().page);
    Q_EMIT routeChanged();
}
