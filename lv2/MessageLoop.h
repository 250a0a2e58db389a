#pragma once

#include <memory>

namespace corvane::lv2
{
// Hosts give a plug-in no message loop of its own: while any instance lives, the framework's
// message thread runs one.
class MessageThreadUse
{
public:
    MessageThreadUse();
    ~MessageThreadUse();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// While an editor is open the host's UI thread becomes the message thread instead, and the
// UI's idle callback dispatches the pending messages.
class HostDrivenMessageLoop
{
public:
    HostDrivenMessageLoop();
    ~HostDrivenMessageLoop();

    void dispatchPending();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace corvane::lv2
