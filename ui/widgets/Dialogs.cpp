#include "ui/widgets/Dialogs.h"

namespace corvane
{
Dialogs Dialogs::forComponent (juce::Component* parent)
{
    Dialogs dialogs;
    auto safe = juce::Component::SafePointer<juce::Component> (parent);

    dialogs.alert = [safe] (const juce::String& title, const juce::String& message) {
        auto options = juce::MessageBoxOptions()
                           .withIconType (juce::MessageBoxIconType::WarningIcon)
                           .withTitle (title)
                           .withMessage (message)
                           .withButton ("OK")
                           .withAssociatedComponent (safe.getComponent());
        juce::AlertWindow::showAsync (options, nullptr);
    };

    dialogs.confirm = [safe] (const juce::String& title, const juce::String& question, const juce::String& yesText,
                              std::function<void (bool)> answer) {
        auto options = juce::MessageBoxOptions()
                           .withIconType (juce::MessageBoxIconType::QuestionIcon)
                           .withTitle (title)
                           .withMessage (question)
                           .withButton (yesText)
                           .withButton ("Cancel")
                           .withAssociatedComponent (safe.getComponent());
        juce::AlertWindow::showAsync (options, [answer = std::move (answer)] (int result) {
            if (answer != nullptr)
                answer (result == 1);
        });
    };

    return dialogs;
}

juce::String refusedEntryMessage (const juce::String& message, const juce::String& reason)
{
    return message + "\n\n" + reason;
}

namespace
{
// Under a window manager the dialog's window appears some time after it was asked to, and the
// keyboard request made as it opens finds nothing to focus yet; whether the manager then hands
// the new window the keyboard, and when it acts on the window closed just before, is its own
// affair. For a short while after opening, until the field has held the keyboard for half a
// second, it asks again whenever it lacks it, so typing lands in the field.
class TextEntryWindow final : public juce::AlertWindow, private juce::Timer
{
public:
    using juce::AlertWindow::AlertWindow;

    void claimKeyboard()
    {
        ticksLeft = 60;
        ticksHeld = 0;
        startTimer (50);
    }

private:
    void timerCallback() override
    {
        auto* field = getTextEditor ("text");
        if (field == nullptr || ! isCurrentlyModal() || --ticksLeft <= 0)
        {
            stopTimer();
            return;
        }
        if (field->hasKeyboardFocus (false))
        {
            if (++ticksHeld >= 10)
                stopTimer();
            return;
        }
        ticksHeld = 0;
        if (isShowing())
            field->grabKeyboardFocus();
    }

    int ticksLeft = 0;
    int ticksHeld = 0;
};
} // namespace

juce::AlertWindow* showTextEntryDialog (juce::Component* parent, const juce::String& title,
                                        const juce::String& message, const juce::String& initialText, const juce::String& acceptText,
                                        std::function<juce::String (const juce::String&)> onAccept)
{
    auto* dialog = new TextEntryWindow (title, message, juce::MessageBoxIconType::NoIcon, parent);
    if (parent != nullptr)
        dialog->setLookAndFeel (&parent->getLookAndFeel());
    dialog->addTextEditor ("text", initialText, {});
    dialog->addButton (acceptText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    auto editor = juce::Component::SafePointer<juce::TextEditor> (dialog->getTextEditor ("text"));
    auto owner = juce::Component::SafePointer<juce::Component> (parent);
    auto safeDialog = juce::Component::SafePointer<juce::AlertWindow> (dialog);

    // The accept button (and Return, which clicks it) asks first; only an accepted text closes.
    for (auto* child : dialog->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getName() == acceptText)
            button->onClick = [safeDialog, editor, message, check = std::move (onAccept)] {
                if (safeDialog == nullptr || editor == nullptr)
                    return;
                const auto reason = check != nullptr ? check (editor->getText()) : juce::String();
                if (reason.isEmpty())
                {
                    safeDialog->exitModalState (1);
                    return;
                }
                safeDialog->setMessage (refusedEntryMessage (message, reason));
                editor->grabKeyboardFocus();
            };

    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([owner] (int) {
                                 // The keyboard goes back to the window that asked (the desktop may leave it nowhere),
                                 // so its shortcuts work again at once.
                                 if (owner != nullptr && owner->isShowing())
                                 {
                                     owner->getTopLevelComponent()->toFront (true);
                                     if (owner->getWantsKeyboardFocus())
                                         owner->grabKeyboardFocus();
                                 }
                             }),
                             true);

    // Typing straight after the dialog opens replaces the suggested text.
    if (editor != nullptr)
    {
        // First in the dialog's focus order, so the keyboard lands here also when the window
        // is given the focus later, as a desktop's window manager does.
        editor->setExplicitFocusOrder (1);
        editor->setSelectAllWhenFocused (true);
        editor->setWantsKeyboardFocus (true);
        editor->grabKeyboardFocus();
        editor->selectAll();
        dialog->claimKeyboard();
    }
    return dialog;
}
} // namespace corvane
