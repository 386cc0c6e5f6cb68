// The activation endpoint on real sockets: the one fixed message from this
// user shows the window, anything else is dropped and the endpoint goes on;
// a crashed holder's socket file is replaced.
#include "other_user.h"
#include "platform/linux/unix_activation.h"
#include "support/scratch_directory.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Counts the requests a listener let through.
class Activations {
public:
    // The returned function keeps a pointer to this object, so the object has to outlive the
    // listener that calls it.
    std::function<void()> handler()
    {
        return [this] {
            // The count is changed by whoever calls the handler and read by the test in wait_for,
            // hence the lock.
            std::lock_guard lock(m_mutex);
            ++m_count;
            m_changed.notify_all();
        };
    }
    // Waits until `count` have come (at most a few seconds), then answers how many there are.
    int wait_for(int count)
    {
        std::unique_lock lock(m_mutex);
        // Returns as soon as the count is reached, so the limit is used up only in a failing run.
        // The true count is returned either way: a lower one shows a lost request, a higher one a
        // request that should have been dropped.
        m_changed.wait_for(lock, 60s, [&] { return m_count >= count; });
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count { 0 };
};

// Starts from a zeroed address and copies at most one byte less than sun_path holds, so the path
// stays null-terminated. A longer path is cut short, which makes this fit only for the short paths
// of a scratch directory.
sockaddr_un address_of(std::filesystem::path const& socket_file)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_file.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Connects without any of the client's checks and sends `bytes`; the
// connection stays open until the value goes away.
class RawClient {
public:
    RawClient(std::filesystem::path const& socket_file, std::string_view bytes)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto const address = address_of(socket_file);
        m_reached = ::connect(m_fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0;
        // MSG_NOSIGNAL matters because the endpoint may have closed its side already: the send
        // then fails with an error, where SIGPIPE would end the whole test process. Empty `bytes`
        // count as sent, since send returns 0 and the size is 0.
        m_connected = m_reached && ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The descriptor has one owner; a copy would close it a second time.
    RawClient(RawClient const&) = delete;
    RawClient& operator=(RawClient const&) = delete;
    ~RawClient() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    // Connected, whether or not the endpoint let the message in: a refused
    // peer may be dropped before its bytes are sent.
    bool reached() const { return m_reached; }

private:
    int m_fd { -1 };
    bool m_reached { false };
    bool m_connected { false };
};

// A listener serving in a directory of its own. The order of the members matters: they go away in
// reverse, so the listener ends before the counter its handler points to and before the directory
// that holds its socket file.
struct Served {
    test_support::ScratchDirectory scratch;
    Activations activations;
    std::unique_ptr<UnixActivationListener> listener;

    Served()
    {
        listener = UnixActivationListener::open(scratch.path());
        auto served = listener->serve(activations.handler());
        // A fatal assertion returns from the function it stands in and cannot be used in a
        // constructor, so this one is an EXPECT. The error text is asked for only when there is an
        // error.
        EXPECT_TRUE(served) << (served ? "" : served.error().text());
    }
    std::filesystem::path socket_file() const { return scratch.path() / kActivationSocketName; }
};

TEST(Activation, TheFixedMessageFromThisUserIsLetThrough)
{
    Served served;
    auto const info = std::filesystem::status(served.socket_file());
    EXPECT_EQ(info.type(), std::filesystem::file_type::socket);
    // Exactly read and write for the owner, so the file's mode already keeps other ordinary users
    // from connecting.
    EXPECT_EQ(info.permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ASSERT_TRUE(request_activation_at(served.scratch.path()));
    // Waiting between the two requests shows that the second is counted on its own and that the
    // endpoint goes on after a success.
    EXPECT_EQ(served.activations.wait_for(1), 1);
    ASSERT_TRUE(request_activation_at(served.scratch.path()));
    EXPECT_EQ(served.activations.wait_for(2), 2);
}

TEST(Activation, AnythingButTheFixedMessageIsDroppedAndTheEndpointGoesOn)
{
    Served served;
    std::string const message(kActivationMessage);
    int expected = 0;
    // Near misses come first: nothing at all, one byte short, one byte too many, the message
    // twice. A prefix match or a check of the length alone would let some of these through.
    for (std::string const& bytes : {
             std::string(),
             message.substr(0, message.size() - 1),
             message + "x",
             message + message,
             std::string("hello\n"),
             std::string(4096, 'z'),
             std::string("zorvane:show-main-window\r\n"),
         }) {
        {
            // The inner scope closes this connection before the proper request is made, so the
            // endpoint sees the end of the bytes and does not have to wait for more.
            RawClient garbage(served.socket_file(), bytes);
            EXPECT_TRUE(garbage.connected());
        }
        ASSERT_TRUE(request_activation_at(served.scratch.path()));
        ++expected;
        // One proper request is made per round, so the count has to equal the number of rounds. A
        // bad message that was let through would put it ahead: 3 instead of 2 in the second round,
        // for example.
        EXPECT_EQ(served.activations.wait_for(expected), expected) << "after " << bytes.size() << " bytes: " << bytes.substr(0, 40);
    }
}

// A client that connects and then says nothing holds the endpoint up for
// at most the read limit.
TEST(Activation, ASilentClientDoesNotHoldUpTheNextRequest)
{
    Served served;
    // Lives until the end of the test, so the connection is still open and silent while the
    // request below is made.
    RawClient silent(served.socket_file(), "");
    ASSERT_TRUE(silent.connected());
    ASSERT_TRUE(request_activation_at(served.scratch.path()));
    EXPECT_EQ(served.activations.wait_for(1), 1);
}

TEST(Activation, ACrashedHoldersSocketFileIsReplaced)
{
    test_support::ScratchDirectory scratch;
    {
        // A holder that died: the socket file stays, nobody listens.
        int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        auto const address = address_of(scratch.path() / kActivationSocketName);
        // bind makes the socket file and close does not remove it, which leaves the directory as a
        // killed process would.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // This has to fail before a listener exists; otherwise the success further down would not show
    // that the file was replaced.
    ASSERT_FALSE(request_activation_at(scratch.path(), 100ms)) << "nobody answers on a dead socket";

    Activations activations;
    auto listener = UnixActivationListener::open(scratch.path());
    ASSERT_TRUE(listener->serve(activations.handler()));
    ASSERT_TRUE(request_activation_at(scratch.path()));
    EXPECT_EQ(activations.wait_for(1), 1);
}

// Something that is not a socket may belong to somebody, so it has to survive both the attempt to
// serve and the end of the listener.
TEST(Activation, AFileOfAnotherKindInTheWayIsLeftAloneAndNotServed)
{
    test_support::ScratchDirectory scratch;
    auto const in_the_way = scratch.path() / kActivationSocketName;
    std::filesystem::create_directory(in_the_way);
    // Opening gives a listener even here; the refusal comes from serve.
    auto listener = UnixActivationListener::open(scratch.path());
    auto served = listener->serve([] {});
    ASSERT_FALSE(served);
    EXPECT_NE(served.error().text().find("not a socket"), std::string::npos) << served.error().text();
    // A listener removes its socket file when it goes away, so the directory is checked after that
    // and not before.
    listener.reset();
    EXPECT_TRUE(std::filesystem::is_directory(in_the_way));
}

TEST(Activation, ARequestWaitsForAHolderThatIsStillOpeningItsEndpoint)
{
    test_support::ScratchDirectory scratch;
    Activations activations;
    std::unique_ptr<UnixActivationListener> listener;
    // The endpoint appears about 300 ms after the thread starts, while the request may wait up to
    // 60 s for it.
    std::thread late([&] {
        std::this_thread::sleep_for(300ms);
        listener = UnixActivationListener::open(scratch.path());
        (void)listener->serve(activations.handler());
    });
    auto asked = request_activation_at(scratch.path(), 60s);
    // Joined before the first assertion: a failed ASSERT leaves the function, and destroying a
    // thread that is still joinable ends the process. The join also makes `listener` readable
    // here, as the other thread has written it.
    late.join();
    ASSERT_TRUE(asked) << asked.error().text();
    EXPECT_EQ(activations.wait_for(1), 1);

    listener.reset();
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / kActivationSocketName)) << "the listener removes its socket file";
    auto nobody = request_activation_at(scratch.path(), 100ms);
    ASSERT_FALSE(nobody);
    // With the socket file gone, the request reports the missing file once its 100 ms are over.
    EXPECT_EQ(nobody.error().code(), ENOENT) << nobody.error().text();
}

// A socket path longer than an address holds is reached through the
// directory's descriptor.
TEST(Activation, ADirectoryWithALongPathIsServed)
{
    test_support::ScratchDirectory scratch;
    // The two names alone take 160 bytes, while sun_path holds 108 on Linux. Each name stays below
    // the usual limit of 255 bytes, so the directories themselves can be made.
    auto const directory = scratch.path() / std::string(100, 'd') / std::string(60, 'e');
    std::filesystem::create_directories(directory);
    Activations activations;
    auto listener = UnixActivationListener::open(directory);
    ASSERT_TRUE(listener->serve(activations.handler()));
    // The socket has to appear under its real path, whatever shorter path it was bound through.
    EXPECT_EQ(std::filesystem::status(directory / kActivationSocketName).type(), std::filesystem::file_type::socket);
    ASSERT_TRUE(request_activation_at(directory));
    EXPECT_EQ(activations.wait_for(1), 1);
}

TEST(Activation, APeerOfAnotherUserIsRefused)
{
    if (!instance_test::can_act_as_another_user())
        GTEST_SKIP() << "needs root to start a process of another user";
    Served served;
    // Let the other user reach the socket file, as a directory open to
    // others would; the peer check alone has to refuse it.
    std::filesystem::permissions(served.scratch.path(), std::filesystem::perms::all);
    // Connecting needs write permission on the socket file besides access to its directory.
    // Without both, connect would fail and the peer check would not be reached.
    std::filesystem::permissions(served.socket_file(), std::filesystem::perms::all);
    auto const path = served.socket_file();
    instance_test::ChildAsNobody other([&] {
        RawClient client(path, kActivationMessage);
        // Asks whether connect worked, not whether the bytes went out, since the endpoint may
        // close a refused peer before the send.
        return client.reached() ? 0 : 1;
    });
    // Reaping the child first means its connection was made before the request below, so a count
    // of 1 there cannot come from the other user's request still being on its way.
    ASSERT_EQ(other.wait(), 0) << "the other user's request reached the endpoint";

    ASSERT_TRUE(request_activation_at(served.scratch.path()));
    // Requests are answered in the order they came, the other user's first.
    EXPECT_EQ(served.activations.wait_for(1), 1) << "only this user's request was let through";
}

TEST(Activation, AnEndpointOfAnotherUserIsNotSpokenTo)
{
    if (!instance_test::can_act_as_another_user())
        GTEST_SKIP() << "needs root to start a process of another user";
    test_support::ScratchDirectory scratch;
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    auto const path = scratch.path() / kActivationSocketName;
    // The child writes one byte once it is listening, so the request below cannot come too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // After its report the child stays in pause with the socket open, until the destructor of
    // `other` kills it at the end of the test.
    instance_test::ChildAsNobody other([&] {
        int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        auto const address = address_of(path);
        if (::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0666) != 0 || ::listen(fd, 4) != 0)
            return 1;
        (void)!::write(ready[1], "y", 1);
        ::pause();
        return 0;
    });
    ::close(ready[1]);
    char report = 0;
    // Blocks until the child is ready. This process has closed its own write end, so a child that
    // fails early ends the pipe and read returns 0, which fails the assertion instead of hanging.
    ASSERT_EQ(::read(ready[0], &report, 1), 1);
    ::close(ready[0]);

    auto asked = request_activation_at(scratch.path(), 1s);
    ASSERT_FALSE(asked);
    // 65534 is kNobody, the user the child turned into before it bound the socket.
    EXPECT_NE(asked.error().text().find("belongs to another user (uid 65534)"), std::string::npos) << asked.error().text();
}

}
}
