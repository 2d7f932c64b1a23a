#pragma once

// A listening socket on 127.0.0.1 that nothing should reach: tests point hostile redirects and
// addresses at it and then check that no connection arrived.

namespace huntloom::test {

class LoopbackListener
{
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // Whether a connection is waiting to be accepted (checked without waiting).
    [[nodiscard]] bool reached() const;

private:
    int socket_ = -1;
    int port_ = 0;
};

} // namespace huntloom::test
