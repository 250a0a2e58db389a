#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/pages/CardInfo.h"
#include "ui/widgets/TarnKnob.h"

namespace corvane
{
class EditHistory;

// One effect of the rack (or the utility filters) as a card: a title toggle bound to the
// effect's switch, an optional SYNC toggle that swaps the rate knob for a division knob,
// an optional menu of quick presets, a knob row and an animated picture.
//
// The picture is the one the card's description names (see CardPictures.h). The advanced page owns the animation clock: it writes tempo and phases and repaints
// getAnimatedArea() after each step.
class FxCard : public juce::Component
{
public:
    // Quick presets become one step of `history` when one is given.
    FxCard (juce::AudioProcessorValueTreeState& parameterState, CardInfo info, EditHistory* history = nullptr);
    ~FxCard() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Knob visibility and dimming from the toggles, then layout and repaint. Idempotent.
    void refreshState();

    // Turns the effect on and sync off (where the card has them), then sets the preset's
    // values in order, each as one host gesture. IDs the state does not know are skipped.
    void applyQuickPreset (const CardInfo::QuickPreset& preset);

    // Opens the quick preset menu under the PRESETS button.
    void showQuickPresetMenu();
    // What the menu calls with its result; it does nothing once the card is gone,
    // and nothing for a dismissed menu or an unknown item.
    std::function<void (int)> makeQuickPresetMenuCallback();

    const CardInfo& getInfo() const noexcept { return info; }
    const juce::String& getOnParameterId() const noexcept { return info.onParameter; }
    const juce::String& getSyncParameterId() const noexcept { return info.syncParameter; }
    const juce::String& getRateParameterId() const noexcept { return info.rateParameter; }
    const juce::String& getDivisionParameterId() const noexcept { return info.divisionParameter; }

    bool isSyncOn() const noexcept;
    // Fully lit: the card has no switch, or its effect is on (and can act on this track).
    bool isLit() const noexcept;

    // On a mono track a card whose effect needs two channels says so and shows itself off,
    // whatever its switch holds.
    void setMono (bool isMono);
    bool isUnavailable() const noexcept { return mono && info.needsTwoChannels; }
    static constexpr const char* monoNote = "NO EFFECT ON A MONO TRACK";

    juce::Rectangle<int> getAnimatedArea() const noexcept { return animatedArea; }
    // True when the picture has to be drawn again: it moves and the effect is on, or what it
    // is drawn from changed since the last call.
    bool pictureNeedsRepaint();

    double getTempo() const noexcept { return tempo; }
    double getRatePhase() const noexcept { return ratePhase; }
    double getSlowPhase() const noexcept { return slowPhase; }
    void setTempo (double bpm) noexcept { tempo = bpm; }
    void setPhases (double rate, double slow) noexcept
    {
        ratePhase = rate;
        slowPhase = slow;
    }

    TarnKnob* findKnob (const juce::String& parameterId) const noexcept;
    juce::TextButton* getTitleToggle() const noexcept { return titleToggle.get(); }
    juce::TextButton* getSyncToggle() const noexcept { return syncToggle.get(); }
    juce::TextButton* getPresetsButton() const noexcept { return presetsButton.get(); }

private:
    void paintPicture (juce::Graphics&) const;
    float plainValue (const juce::String& parameterId, float fallback = 0.0f) const;
    float knobValue (size_t knobIndex, float fallback) const;
    void setPlainValueAsGesture (const juce::String& parameterId, float value);

    juce::AudioProcessorValueTreeState& state;
    CardInfo info;

    std::vector<std::unique_ptr<TarnKnob>> knobs; // description order
    std::unique_ptr<juce::TextButton> titleToggle;
    std::unique_ptr<juce::TextButton> syncToggle;
    std::unique_ptr<juce::TextButton> presetsButton;
    // Declared after the buttons so they go first.
    std::unique_ptr<juce::ButtonParameterAttachment> onAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> syncAttachment;

    EditHistory* history = nullptr;
    std::vector<float> pictureInputs;
    juce::Rectangle<int> animatedArea;
    double ratePhase = 0.0;
    double slowPhase = 0.0;
    double tempo = 120.0;
    bool mono = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxCard)
};
} // namespace corvane
