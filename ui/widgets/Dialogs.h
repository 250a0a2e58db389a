#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane
{
// The interface's small asynchronous dialogs. A component that asks goes through a Dialogs
// object so tests can answer in place of a user.
struct Dialogs
{
    // A short message with an OK button.
    std::function<void (const juce::String& title, const juce::String& message)> alert;
    // A yes/no question; `answer` gets true for yes. It is not called when the dialog goes away
    // unanswered.
    std::function<void (const juce::String& title, const juce::String& question, const juce::String& yesText,
                        std::function<void (bool)> answer)>
        confirm;

    // The real dialogs, centred on `parent` (which may be null) in its look and feel.
    static Dialogs forComponent (juce::Component* parent);
};

// Opens a modal dialog with one text field, keyboard focus in it and its text selected;
// `onAccept` gets the text on Return or the accept button and returns why it refuses it, or
// nothing. A refused text leaves the dialog open with the reason shown under the message and
// the text as typed. Deletes itself when dismissed.
juce::AlertWindow* showTextEntryDialog (juce::Component* parent, const juce::String& title,
                                        const juce::String& message, const juce::String& initialText, const juce::String& acceptText,
                                        std::function<juce::String (const juce::String&)> onAccept);

// What a text entry dialog shows as its message after `reason` refused an entry.
juce::String refusedEntryMessage (const juce::String& message, const juce::String& reason);
} // namespace corvane
