#include <juce_events/juce_events.h>

#include "lv2/MessageLoop.h"

namespace juce
{
// The framework's Linux message queue, one message per call (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace corvane::lv2
{
namespace
{
// As the framework's plug-in message thread, but without opening the X display: an instance
// without an editor (a command-line host, a render) never talks to an X server.
class MessageThread : private juce::Thread
{
public:
    MessageThread() : juce::Thread ("Corvane LV2 messages") { start(); }

    ~MessageThread() override
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }

    void start()
    {
        startThread();
        // Until it runs, no other thread may count as the message thread.
        started.wait (10000);
    }

    void stop()
    {
        signalThreadShouldExit();
        stopThread (-1);
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    juce::WaitableEvent started;
};
} // namespace

struct MessageThreadUse::Impl
{
    juce::SharedResourcePointer<MessageThread> thread;
};

MessageThreadUse::MessageThreadUse() : impl (std::make_unique<Impl>()) {}
MessageThreadUse::~MessageThreadUse() = default;

struct HostDrivenMessageLoop::Impl
{
    // One per process while any editor is open: the message thread pauses and the host's UI
    // thread takes its place.
    struct Loop
    {
        Loop()
        {
            thread->stop();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }
        ~Loop() { thread->start(); }

        juce::SharedResourcePointer<MessageThread> thread;
    };

    juce::SharedResourcePointer<Loop> loop;
};

HostDrivenMessageLoop::HostDrivenMessageLoop() : impl (std::make_unique<Impl>()) {}
HostDrivenMessageLoop::~HostDrivenMessageLoop() = default;

void HostDrivenMessageLoop::dispatchPending()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace corvane::lv2
