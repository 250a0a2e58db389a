// The standalone program: the framework's standalone window around the processor, started as
// the framework's own standalone application starts it, with what a desktop program also needs:
// - without a display it says so and exits with status 1 (the framework's window code would
//   crash on the missing screen);
// - SIGTERM and SIGHUP (logout, shutdown, a closed terminal) and SIGINT quit as closing the
//   window does, so the settings file is written with the plug-in's state. A second such signal
//   while quitting ends the program at once, as the signal would have.
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdlib>
#include <iostream>

#if JUCE_LINUX || JUCE_BSD
 #include <atomic>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace corvane
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The handler only writes a byte here; the message thread reads it and quits.
int quitPipe[2] = { -1, -1 };
std::atomic<bool> quitSignalled { false };
constexpr int quitSignals[] = { SIGTERM, SIGHUP, SIGINT };

extern "C" void onQuitSignal (int sig)
{
    if (quitSignalled.exchange (true))
    {
        std::signal (sig, SIG_DFL);
        std::raise (sig);
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
}
} // namespace
#endif

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        if (! displayOpens())
        {
            setApplicationReturnValue (1);
            quit();
            return;
        }

        installQuitSignals();
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
        removeQuitSignals();
    }

    // As the window's close button: the plug-in's state goes into the settings, then quit.
    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    // X11 only: the framework would fall back to ":0" with DISPLAY unset, and crash creating
    // its window when no server answers.
    static bool displayOpens()
    {
#if JUCE_LINUX || JUCE_BSD
        const char* name = std::getenv ("DISPLAY");
        const bool named = name != nullptr && *name != 0;
        if (named && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return true;
        std::cerr << "Corvane: no display could be opened ("
                  << (named ? "DISPLAY=" + std::string (name) : std::string ("DISPLAY is not set")) << ")." << std::endl;
        return false;
#else
        return true;
#endif
    }

    void installQuitSignals()
    {
#if JUCE_LINUX || JUCE_BSD
        if (::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [this] (int fd) {
            char bytes[16];
            while (::read (fd, bytes, sizeof (bytes)) > 0)
            {
            }
            systemRequestedQuit();
        });

        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int sig : quitSignals)
            sigaction (sig, &action, nullptr);
#endif
    }

    static void removeQuitSignals()
    {
#if JUCE_LINUX || JUCE_BSD
        if (quitPipe[0] < 0)
            return;
        for (int sig : quitSignals)
            std::signal (sig, SIG_DFL);
        juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
        for (int& fd : quitPipe)
        {
            ::close (fd);
            fd = -1;
        }
#endif
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace corvane

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new corvane::StandaloneApp();
}
