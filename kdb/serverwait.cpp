// Every wait on a server's answer goes through here: a call runs on a worker of the calling
// thread while the caller tells the program it waits and, past the bound, cuts the login's
// socket so that the driver's own unbounded wait ends; a reader waiting on helper threads waits
// the same way.
#include "kdb/internal.h"

#include <QDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kdb {

namespace {

// The mutex and the slot below are made with new on first use and never destroyed, so a call made
// while the program exits still finds them.
std::mutex& slotLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Holds the callback that tell() passes its message to; it is read and written only under
// slotLock().
ServerWaiting& waitingSlot()
{
    static auto* slot = new ServerWaiting;
    return *slot;
}

// How long a server may stay silent before the step waiting on it ends.
constexpr std::chrono::milliseconds kAnswerBound{30000};
// Kept as a millisecond count in an atomic so any thread can read or change the bound without
// taking a lock.
std::atomic<int64_t> s_boundMs{kAnswerBound.count()};

} // namespace

// Swaps the new callback in under the lock and hands back the one it replaces, so a caller can put
// the old one back when it is done.
ServerWaiting SetServerWaiting(ServerWaiting waiting)
{
    const std::lock_guard lock(slotLock());
    return std::exchange(waitingSlot(), std::move(waiting));
}

std::chrono::milliseconds ServerAnswerBound()
{
    return std::chrono::milliseconds(s_boundMs.load());
}

// Returns the bound that was in force before, so a caller can restore it.
std::chrono::milliseconds SetServerAnswerBound(std::chrono::milliseconds bound)
{
    return std::chrono::milliseconds(s_boundMs.exchange(bound.count()));
}

} // namespace kdb

namespace kdb::detail {

namespace {

// The first wait lasts up to kQuietWait before anything is said; after that the loop wakes every
// kTellEvery to repeat the message and check the bound.
constexpr std::chrono::milliseconds kQuietWait{500};
constexpr std::chrono::milliseconds kTellEvery{50};

// A socket of this process and the address of its peer.
struct Peer {
    int fd = -1;
    QByteArray address;
};

// Returns the raw bytes of the peer's address, or an empty array when getpeername fails, as it
// does for a socket with no peer; comparing these bytes shows whether a descriptor still reaches
// the same peer.
QByteArray peerOf(int fd)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(&addr), int(len));
}

// Walks /proc/self/fd, keeps the entries whose numbers name sockets, and keeps only those with a
// peer address.
std::vector<Peer> connectedSockets()
{
    std::vector<Peer> list;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        struct stat st {};
        if (!ok || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        const QByteArray address = peerOf(fd);
        if (!address.isEmpty())
            list.push_back({fd, address});
    }
    return list;
}

// The sockets each login reached its server by, learnt as it logged in.
std::mutex s_loginsLock;
// Keyed by the login's handle pointer and guarded by s_loginsLock; AwaitServer fills an entry
// after a login succeeds and CutLogin reads it.
std::map<void*, std::vector<Peer>> s_logins;

// A descriptor number can be reused once its socket closes, so a socket is shut down only while it
// still reaches the recorded peer; shutdown, unlike close, leaves the descriptor valid while a
// blocked read on it returns.
void cut(const std::vector<Peer>& peers)
{
    for (const Peer& p : peers) {
        if (peerOf(p.fd) == p.address)
            shutdown(p.fd, SHUT_RDWR);
    }
}

// A socket counts as new only if no earlier entry has both the same descriptor and the same peer,
// so a reused number that now reaches another peer also counts as new.
std::vector<Peer> openedSince(const std::vector<Peer>& before)
{
    std::vector<Peer> opened;
    for (const Peer& p : connectedSockets()) {
        if (std::none_of(before.begin(), before.end(),
                         [&](const Peer& b) { return b.fd == p.fd && b.address == p.address; }))
            opened.push_back(p);
    }
    return opened;
}

// One thread that runs the calls of one caller, one at a time.
class Worker {
public:
    // m_thread is declared last, so the mutex, condition variable and flags are built before Loop
    // starts on the new thread.
    Worker() : m_thread([this] { Loop(); }) {}
    // If a call is still running, join blocks until that call returns.
    ~Worker()
    {
        {
            const std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Only the pointer is stored, so the function must outlive the run; AwaitServer keeps waiting
    // until WaitFor returns true. Clearing m_done and m_error here stops a result left from an
    // earlier call being seen.
    void Start(const std::function<void()>* call)
    {
        const std::lock_guard lock(m_lock);
        m_call = call;
        m_done = false;
        m_error = nullptr;
        m_wake.notify_all();
    }
    // Waits at most `for`; true when the call has ended.
    bool WaitFor(std::chrono::milliseconds span)
    {
        std::unique_lock lock(m_lock);
        return m_wake.wait_for(lock, span, [&] { return m_done; });
    }
    // Meaningful only after WaitFor has returned true for the current call.
    std::exception_ptr Error() const { return m_error; }

private:
    // Sleeps until told to quit or handed a call that has not run yet. The call runs with the lock
    // released, so WaitFor and the destructor can take the lock meanwhile. An exception is caught
    // and stored so the waiting thread can rethrow it.
    void Loop()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return m_quit || (m_call && !m_done); });
            if (m_quit)
                return;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*m_call)();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_error = error;
            m_call = nullptr;
            m_done = true;
            m_wake.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    const std::function<void()>* m_call = nullptr;
    bool m_done = false;
    bool m_quit = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

// Idle workers of the calling thread; a call made while another waits (the program repaints
// meanwhile, and a repaint may read) takes a worker of its own.
thread_local std::vector<std::unique_ptr<Worker>> t_idle;

// The callback is copied under the lock and called outside it, so a callback that sets a new
// callback itself does not block on the non-recursive mutex; with no callback set, nothing
// happens.
void tell(const QString& what)
{
    ServerWaiting waiting;
    {
        const std::lock_guard lock(slotLock());
        waiting = waitingSlot();
    }
    if (waiting)
        waiting(what);
}

} // namespace

// A DSN value, when present, names the source. Otherwise the first non-empty of Database or DBQ is
// joined to the first non-empty of Servername, Server or Host; for example Sales and db1 give
// "Sales on db1". Failing both, the connect string is shown through HidePassword.
QString SourceName(const QString& connect)
{
    if (const std::optional<QString> dsn = ConnectValue(connect, QStringLiteral("DSN")))
        return *dsn;
    const auto first = [&](std::initializer_list<const char*> keys) -> std::optional<QString> {
        for (const char* key : keys)
            if (std::optional<QString> v = ConnectValue(connect, QString::fromLatin1(key)); v && !v->isEmpty())
                return v;
        return std::nullopt;
    };
    const std::optional<QString> database = first({"Database", "DBQ"});
    const std::optional<QString> server = first({"Servername", "Server", "Host"});
    if (database && server)
        return *database + QStringLiteral(" on ") + *server;
    return HidePassword(connect);
}

// With a bound of 30000 ms, the first wait lasts 500 ms and later waits last 50 ms. From 500 ms
// on, each timeout repeats the message, and the first timeout at or past 30 s runs cutOff once.
// The loop ends only when waitFor reports the call done. The result tells whether cutOff ran.
bool WaitOnServer(const QString& connect, const std::function<bool(std::chrono::milliseconds)>& waitFor,
                  const std::function<void()>& cutOff)
{
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::milliseconds bound = ServerAnswerBound();
    bool told = false;
    bool cutDone = false;
    for (bool first = true; !waitFor(first ? std::min(kQuietWait, bound) : kTellEvery); first = false) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= kQuietWait) {
            tell(QStringLiteral("Waiting for ") + SourceName(connect) + QStringLiteral("..."));
            told = true;
        }
        if (!cutDone && waited >= bound) {
            cutDone = true;
            cutOff();
        }
    }
    // An empty message clears the one shown, and it is sent only if a message went out.
    if (told)
        tell({});
    return cutDone;
}

// Number 3151 is used for a login and 3146 otherwise. The seconds are the bound divided by 1000,
// rounded down, and never below 1: 30000 ms shows 30 and 400 ms shows 1.
KvError SilentServer(const QString& connect, bool login)
{
    const int32_t number = login ? 3151 : 3146;
    const QString source = SourceName(connect);
    return KvError(number, {},
                   CatalogueText(number, source) + QStringLiteral(" '") + source
                       + QStringLiteral("' did not answer within %1 seconds.")
                             .arg(std::max<int64_t>(1, ServerAnswerBound().count() / 1000)));
}

// operator[] adds an empty list for a handle never recorded, so cutting such a login does nothing.
void CutLogin(void* dbc)
{
    const std::lock_guard lock(s_loginsLock);
    cut(s_logins[dbc]);
}

// A login has no recorded sockets yet, so its cut targets the sockets opened since the call began;
// any other call cuts the sockets recorded for dbc. When the server went silent, that error wins
// over any error the call threw itself.
void AwaitServer(void* dbc, const QString& connect, const std::function<void()>& call, bool login)
{
    std::unique_ptr<Worker> worker;
    if (t_idle.empty()) {
        worker = std::make_unique<Worker>();
    } else {
        worker = std::move(t_idle.back());
        t_idle.pop_back();
    }
    // The earlier list is taken only for a login, because only a login needs to tell which sockets
    // are new.
    const std::vector<Peer> before = login ? connectedSockets() : std::vector<Peer>();
    worker->Start(&call);
    const bool silent = WaitOnServer(connect, [&](std::chrono::milliseconds span) { return worker->WaitFor(span); },
                                     [&] {
                                         if (login)
                                             cut(openedSince(before));
                                         else
                                             CutLogin(dbc);
                                     });
    const std::exception_ptr error = worker->Error();
    // The worker goes back to the idle list before anything is thrown, so this thread reuses it on
    // its next call.
    t_idle.push_back(std::move(worker));
    if (silent)
        throw SilentServer(connect, login);
    if (error)
        std::rethrow_exception(error);
    if (login) {
        const std::lock_guard lock(s_loginsLock);
        // The sockets are recorded only after a login that neither went silent nor failed.
        s_logins[dbc] = openedSince(before);
    }
}

} // namespace kdb::detail
