#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "lv2/MessageLoop.h"

namespace corvane::lv2
{
struct MessageThreadUse::Impl
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

MessageThreadUse::MessageThreadUse() : impl (std::make_unique<Impl>()) {}
MessageThreadUse::~MessageThreadUse() = default;

struct HostDrivenMessageLoop::Impl
{
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
};

HostDrivenMessageLoop::HostDrivenMessageLoop() : impl (std::make_unique<Impl>()) {}
HostDrivenMessageLoop::~HostDrivenMessageLoop() = default;

void HostDrivenMessageLoop::dispatchPending()
{
    impl->loop->processPendingEvents();
}
} // namespace corvane::lv2
