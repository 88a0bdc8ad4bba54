// SPDX-License-Identifier: AGPL-3.0-or-later
// The OUTPUT button's menu: each sound group to the main pair or to its own
// output, the mutes, and whether user presets bring their routing with them.
// Rebuilt at every opening, so the ticks show the parameters as they are.
#include "Panel.h"

namespace
{
// Menu ids carry the choice from buildOutputMenu to handleOutputMenu: a group's index is added to
// its base when the item is built and subtracted again on a click, so 203 means the mute of group
// 3. The ranges stay apart only while there are at most 100 groups, and the single items sit below
// 100 so that no group can reach them.
constexpr int outItemBase = 100, muteItemBase = 200;
constexpr int allOwnItemId = 98, allMainItemId = 99, recallItemId = 97;
} // namespace

juce::PopupMenu TessaronPanel::buildOutputMenu() const
{
    juce::PopupMenu menu, mutes;
    menu.addSectionHeader ("TICKED = OWN OUTPUT, UNTICKED = MAIN 1/2");
    for (int i = 0; i < tessaron::kNumGroups; ++i)
    {
        const auto name = tessaron::auxName (i);
        // Numbering starts at 2, so group 0 shows as Output 2; the flash text in handleOutputMenu
        // uses the same offset and must change with it.
        menu.addItem (outItemBase + i, name + "  ->  Output " + juce::String (i + 2), true,
                      raw (tessaron::outParamId (i).toRawUTF8()) > 0.5f);
        mutes.addItem (muteItemBase + i, name, true, raw (tessaron::muteParamId (i).toRawUTF8()) > 0.5f);
    }
    menu.addSeparator();
    menu.addItem (allOwnItemId, "All sounds to their own outputs");
    menu.addItem (allMainItemId, "All sounds to MAIN");
    menu.addSeparator();
    menu.addSubMenu ("Mute", mutes);
    menu.addItem (recallItemId, "Presets recall outputs", true, processor.presetsRecallOutputs.load());
    return menu;
}

void TessaronPanel::showOutputMenu()
{
    const auto area = localAreaToGlobal (juce::Rectangle<int> (854, 108, 84, 34));
    presentMenu (buildOutputMenu(), juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (area),
                 weakCallback (*this, &TessaronPanel::handleOutputMenu));
}

// Parameters are read afresh here, not taken from the ticks shown when the menu opened.
void TessaronPanel::handleOutputMenu (int result)
{
    auto& tree = processor.apvts;
    const auto groupName = [] (int i) { return tessaron::auxName (i).toUpperCase(); };

    if (result >= outItemBase && result < outItemBase + tessaron::kNumGroups)
    {
        const int i = result - outItemBase;
        const auto id = tessaron::outParamId (i);
        // This is the state to switch to: a current value of 0 gives true, and 1.0 is then
        // written.
        const bool own = raw (id.toRawUTF8()) < 0.5f;
        setParamNormalised (tree.getParameter (id), own ? 1.0f : 0.0f);
        flashText = groupName (i) + (own ? ": OUT " + juce::String (i + 2) : juce::String (": MAIN"));
    }
    else if (result >= muteItemBase && result < muteItemBase + tessaron::kNumGroups)
    {
        const int i = result - muteItemBase;
        const auto id = tessaron::muteParamId (i);
        const bool muted = raw (id.toRawUTF8()) < 0.5f;
        setParamNormalised (tree.getParameter (id), muted ? 1.0f : 0.0f);
        flashText = groupName (i) + (muted ? ": MUTED" : ": ON");
    }
    else if (result == allOwnItemId || result == allMainItemId)
    {
        // Sets every group outright instead of toggling, so groups already there stay put.
        for (int i = 0; i < tessaron::kNumGroups; ++i)
            setParamNormalised (tree.getParameter (tessaron::outParamId (i)), result == allOwnItemId ? 1.0f : 0.0f);
        flashText = result == allOwnItemId ? "ALL TO OWN OUTPUTS" : "ALL TO MAIN";
    }
    else if (result == recallItemId)
    {
        bool was = processor.presetsRecallOutputs.load();
        // A failed exchange reloads the current value into was, so the retry flips that one. On
        // success was holds the replaced value, which makes ! was the new setting.
        while (! processor.presetsRecallOutputs.compare_exchange_weak (was, ! was)) {}
        flashText = ! was ? "PRESETS RECALL OUTPUTS" : "PRESETS KEEP OUTPUTS";
    }
    else
    {
        // A menu dismissed without a choice gives 0 and ends here, leaving the display message
        // untouched.
        return;
    }
    flashTicks = 60;
    repaint();
}
