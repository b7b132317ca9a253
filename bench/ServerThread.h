// A loopback web server answering from a thread of its own, so that serving
// takes no time from the client being measured. Blocking calls run work on
// the server's thread; the server is stopped and its thread ended on scope
// exit.
#pragma once

#include <QMetaObject>
#include <QThread>

#include <functional>

#include "LoopbackHttpServer.h"

class ServerThread {
public:
    // Takes ownership of a server set up (routes, limits) but not started.
    explicit ServerThread(LoopbackHttpServer* server) : server_(server) {
        server_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, server_, &QObject::deleteLater);
        thread_.start();
    }
    ~ServerThread() {
        if (started_) {
            run([this] { server_->stop(); });
        }
        thread_.quit();
        thread_.wait();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    void run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(server_, work, Qt::BlockingQueuedConnection);
    }
    bool start() {
        run([this] { started_ = server_->start(); });
        return started_;
    }
    LoopbackHttpServer* server() const { return server_; }

private:
    LoopbackHttpServer* server_;
    QThread thread_;
    bool started_ = false;
};
