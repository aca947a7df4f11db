// The URL fetch against a one-request HTTP server on the loopback device.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <string>
#include <thread>

#include "framework_fixture.h"
#include "vemo_curl.h"
#include "vemo_wget.h"

class OneShotServer
{
  public:
    // Answers one request with the status line and body given; with
    // stall, the body is said to be twice as long, and the answer stops
    // after the body given until the other end goes.
    OneShotServer(std::string status, std::string body, bool stall = false)
        : status_(std::move(status)), body_(std::move(body)), stall_(stall)
    {
        setenv("no_proxy", "127.0.0.1", 1); // a proxy of the machine's must not serve these
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener_, (sockaddr *)&a, sizeof a) == 0 && listen(listener_, 1) == 0 &&
            getsockname(listener_, (sockaddr *)&a, &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~OneShotServer()
    {
        if (thread_.joinable()) {
            shutdown(listener_, SHUT_RDWR);
            thread_.join();
        }
        close(listener_);
    }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The request as it arrived, once it has been answered.
    std::string request()
    {
        if (thread_.joinable())
            thread_.join();
        return request_;
    }

  private:
    void serve()
    {
        int c = accept(listener_, nullptr, nullptr);
        if (c < 0)
            return;
        char buf[4096];
        size_t body_at = std::string::npos, length = 0;
        while (body_at == std::string::npos || request_.size() < body_at + length) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request_.append(buf, (size_t)n);
            size_t end = request_.find("\r\n\r\n");
            if (body_at == std::string::npos && end != std::string::npos) {
                body_at = end + 4;
                size_t cl = request_.find("Content-Length: ");
                if (cl != std::string::npos && cl < end)
                    length = std::stoul(request_.substr(cl + 16));
            }
        }
        std::string reply = "HTTP/1.0 " + status_ + "\r\nContent-Length: " +
                            std::to_string(body_.size() * (stall_ ? 2 : 1)) + "\r\n\r\n" + body_;
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        while (stall_ && recv(c, buf, sizeof buf, 0) > 0) {
        }
        close(c);
    }

    std::string status_, body_, request_;
    bool stall_ = false;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(Wget, GetStoresTheBodyReplacingTheFile)
{
    TempDir dir;
    write_file(dir.file("out"), "an older and much longer content");
    std::string body("line one\n\0\xff binary", 19);
    OneShotServer server("200 OK", body);
    EXPECT_EQ(
        vemo_wget(server.url("/carts/a b.png?x=1&y=\xc3\xa9").c_str(), dir.file("out").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("out")), body);
    struct stat st;
    ASSERT_EQ(stat(dir.file("out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    std::string request = server.request();
    // Bytes with no place in a URL are escaped; escapes and the query stay.
    EXPECT_EQ(request.rfind("GET /carts/a%20b.png?x=1&y=%c3%a9 HTTP/1.1\r\n", 0), 0u) << request;
}

TEST(Wget, PostSendsTheFileAsTheBody)
{
    TempDir dir;
    write_file(dir.file("form"), "name=zorbel&v=2");
    OneShotServer server("200 OK", "thanks");
    vemo_wget_ex(server.url("/post").c_str(), dir.file("out").c_str(), dir.file("form").c_str());
    EXPECT_EQ(read_file(dir.file("out")), "thanks");
    std::string request = server.request();
    EXPECT_EQ(request.rfind("POST /post HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Content-Length: 15\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.substr(request.size() - 15), "name=zorbel&v=2");
}

// A FIFO as the post file is refused like any file that is not regular:
// opening it would wait for a writer that never comes. The post goes out
// with an empty body.
TEST(Wget, PostOfAFifoSendsAnEmptyBodyWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("form").c_str(), 0600), 0);
    OneShotServer server("200 OK", "thanks");
    vemo_wget_ex(server.url("/post").c_str(), dir.file("out").c_str(), dir.file("form").c_str());
    EXPECT_EQ(read_file(dir.file("out")), "thanks");
    std::string request = server.request();
    EXPECT_EQ(request.rfind("POST /post HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Content-Length: 0\r\n"), std::string::npos) << request;
}

// The names in a folder, sorted.
static std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Wget, FailuresLeaveTheTargetAsItWas)
{
    TempDir dir;
    write_file(dir.file("404"), "the cached cart");
    {
        // An error page is not the file asked for.
        OneShotServer server("404 Not Found", "no such cart");
        EXPECT_EQ(vemo_wget(server.url("/missing").c_str(), dir.file("404").c_str()), 0);
        EXPECT_EQ(read_file(dir.file("404")), "the cached cart");
    }
    // Nobody listening.
    int port;
    {
        OneShotServer gone("200 OK", "");
        port = std::stoi(gone.url("").substr(17));
        vemo_wget(gone.url("/").c_str(), dir.file("unused").c_str());
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    write_file(dir.file("refused"), "kept");
    EXPECT_EQ(vemo_wget(url.c_str(), dir.file("refused").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("refused")), "kept");
    EXPECT_EQ(vemo_wget(url.c_str(), (dir.path() + "/no/such/folder/out").c_str()), 0);
    EXPECT_EQ(vemo_wget(nullptr, dir.file("x").c_str()), 0);
    // Only a server speaking HTTP is asked: other schemes are not fetched.
    write_file(dir.file("source"), "a local file");
    std::string local = "file://" + dir.file("source");
    EXPECT_EQ(vemo_wget(local.c_str(), dir.file("copy").c_str()), 0);
    // No temporary file is left behind.
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"404", "refused", "source", "unused"}));
}

// What a watching caller saw: how often it was told the result and whether
// its lock was held then.
struct Watcher {
    int current = 1;
    int usable = 1;
    int done_calls = 0;
    int placed = -1;
    bool locked_when_done = false;
    std::mutex lock;
};

TEST(Wget, WatchedFetchPlacesTheFileOnlyWhileCurrentAndUsable)
{
    struct Case {
        const char *what;
        const char *status;
        int current, usable;
        const char *want_file;
        int want_done_calls, want_placed;
    } cases[] = {
        {"current and usable", "200 OK", 1, 1, "new body", 1, 1},
        {"refused by the caller's check", "200 OK", 1, 0, "old", 1, 0},
        {"server error", "500 Internal Server Error", 1, 1, "old", 1, 0},
        // Cancelled: the transfer stops and nothing is reported.
        {"no longer current", "200 OK", 0, 1, "old", 0, -1},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::string target = dir.file("target");
        write_file(target, "old");
        OneShotServer server(c.status, "new body");
        Watcher w;
        w.current = c.current;
        w.usable = c.usable;
        vemo_wget_watch watch = {[](void *d) { return ((Watcher *)d)->current; },
                                 [](const char *path, void *d) {
                                     // The received body, at a path other than the target's.
                                     return read_file(path) == "new body" && strstr(path, ".part.")
                                                ? ((Watcher *)d)->usable
                                                : 0;
                                 },
                                 [](int placed, void *d) {
                                     Watcher *w = (Watcher *)d;
                                     w->done_calls++;
                                     w->placed = placed;
                                     w->locked_when_done = !w->lock.try_lock();
                                     if (!w->locked_when_done)
                                         w->lock.unlock();
                                 },
                                 &w.lock, &w};
        int placed = vemo_wget_watched(server.url("/f").c_str(), target.c_str(), nullptr, &watch);
        EXPECT_EQ(placed, c.want_placed == 1) << c.what;
        EXPECT_EQ(read_file(target), c.want_file) << c.what;
        EXPECT_EQ(w.done_calls, c.want_done_calls) << c.what;
        EXPECT_EQ(w.placed, c.want_placed) << c.what;
        if (w.done_calls) {
            EXPECT_TRUE(w.locked_when_done) << c.what;
        }
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"}) << c.what;
    }
}

// libcurl is loaded when the first fetch starts; without it the player runs
// on, the fetch leaves the file as it was and the reason is on standard
// error.
TEST(WgetDeathTest, WithoutTheLibraryTheFetchSaysWhyAndWritesNothing)
{
    // A fresh process: this one may have loaded the library already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    std::string out = dir.file("out");
    write_file(out, "an older content");
    EXPECT_EXIT(
        {
            vemo_curl_library = "libzorbel-missing-curl.so.4";
            vemo_wget("http://127.0.0.1:9/", out.c_str());
            exit(read_file(out) == "an older content" && !vemo_curl_get() && !vemo_wget_ready()
                     ? 0
                     : 1);
        },
        ::testing::ExitedWithCode(0),
        "downloads are off: could not load libzorbel-missing-curl.so.4: ");
}

// Whether the process pid has a file of folder open (named or not).
static bool has_open_in(pid_t pid, const std::string &folder)
{
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = opendir(fds.c_str());
    bool found = false;
    for (dirent *e = d ? readdir(d) : nullptr; e && !found; e = readdir(d)) {
        char target[4096];
        ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        found = n > 0 && std::string(target, (size_t)n).rfind(folder + "/", 0) == 0;
    }
    if (d)
        closedir(d);
    return found;
}

// A program killed part way through a download leaves nothing beside the
// target, hidden or not, and the target as it was.
TEST(Wget, ADownloadKilledPartWayLeavesNothing)
{
    TempDir dir;
    const std::string target = dir.file("target");
    write_file(target, "old");
    OneShotServer server("200 OK", std::string(100000, 'd'), true);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        vemo_wget(server.url("/f").c_str(), target.c_str());
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    // killed while its file is open: half the body is on its way
    for (int i = 0; i < 60000 && !has_open_in(pid, dir.path()); i++)
        usleep(1000);
    EXPECT_TRUE(has_open_in(pid, dir.path()));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
    EXPECT_EQ(read_file(target), "old");
}
