/*
 * Runs a loopback HTTP server for tests: the constructor binds a port the system chooses and
 * starts an accept thread, which polls every 20 ms so it notices stop_, and starts one thread per
 * connection. Each connection thread reads to the blank line after the headers, records the path,
 * picks a route by prefix (404 with body missing when none matches), sends an HTTP/1.0 reply with
 * Content-Length and closes. Routes and recorded paths share one mutex; the destructor sets stop_,
 * joins the accept thread, then every connection thread.
 */
#ifndef LOCAL_SERVER_H
#define LOCAL_SERVER_H

// A small HTTP server on 127.0.0.1 for the forum client's tests: each route
// answers a path prefix with a status and a body, optionally sent slowly.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalServer
{
  public:
    struct route {
        int status;
        std::string body;
        int pause_ms; // between pieces of the body
    };

    LocalServer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // sin_port stays 0, so bind takes a free port and getsockname reads it back.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, (sockaddr *)&addr, sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, (sockaddr *)&addr, &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalServer()
    {
        stop_ = true;
        // The accept thread is joined first, so clients_ no longer grows while its threads are
        // joined.
        thread_.join();
        for (auto &t : clients_)
            t.join();
        close(fd_);
    }
    std::string address() const
    {
        return "http://127.0.0.1:" + std::to_string(port_);
    }
    void add(const std::string &prefix, route r)
    {
        std::lock_guard<std::mutex> hold(lock_);
        routes_[prefix] = r;
    }
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }

  private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c >= 0)
                clients_.emplace_back([this, c] { answer(c); });
        }
    }
    void answer(int c)
    {
        std::string request;
        char buf[2048];
        // Reads until the blank line ending the headers, or until the client closes or fails.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, (size_t)n);
        }
        // A client cancelled before sending its request line asked for nothing.
        if (request.size() < 4) {
            close(c);
            return;
        }
        // Skips the four characters of a method such as GET and takes up to the next space: GET /x
        // HTTP/1.1 gives /x.
        std::string path = request.substr(4, request.find(' ', 4) - 4);
        route r{404, "missing", 0};
        {
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(path);
            // The map is ordered and a prefix sorts before any longer key that starts with it, so
            // the longest matching prefix is assigned last and wins.
            for (auto &kv : routes_)
                if (path.compare(0, kv.first.size(), kv.first) == 0)
                    r = kv.second;
        }
        std::string head = "HTTP/1.0 " + std::to_string(r.status) +
                           " X\r\nContent-Length: " + std::to_string(r.body.size()) +
                           "\r\nConnection: close\r\n\r\n";
        send(c, head.data(), head.size(), MSG_NOSIGNAL);
        // A slow route sends 16-byte pieces with a pause after each, and stop_ ends a slow body
        // early so the destructor need not wait for it; MSG_NOSIGNAL turns a closed peer into an
        // error that ends the loop.
        size_t piece = r.pause_ms ? 16 : r.body.size();
        for (size_t at = 0; at < r.body.size() && !stop_; at += piece) {
            if (send(c, r.body.data() + at, std::min(piece, r.body.size() - at), MSG_NOSIGNAL) < 0)
                break;
            if (r.pause_ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(r.pause_ms));
        }
        close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> clients_;
    std::mutex lock_;
    std::map<std::string, route> routes_;
    std::vector<std::string> requests_;
};

#endif
