#include "window/options/OptionsComponent.h"

#include "logic/config/EngineSettings.h"
#include "logic/orientation/InputKey.h"
#include "window/look/Palette.h"
#include "window/look/WholeText.h"

namespace
{
    constexpr int margin = 10;
    constexpr int pageButtonHeight = 30;
    constexpr int sectionHeight = 36;
    constexpr int captionHeight = 20;
    constexpr int gap = 10;
    // What a small screen shows of the window; the Motion page's plot stays within it.
    constexpr int tallestHeight = 720;

    // Indexed by the button's number, which is also cast to Page, so the order must be that of the
    // enum: index 1 is both "Mounting" and Page::mounting. A new page needs an entry here and in
    // the enum, a larger pageButtons, and a place in the page lists of getContentHeight and
    // resized.
    const char* const pageTitles[] = { "General", "Mounting", "Motion" };

    /** A default shown as a hint: as few digits as it needs, e.g. "0.16" or "15". */
    juce::String numberHint (double value)
    {
        // Three decimals first, then the padding goes: 0.16 becomes "0.160" and then "0.16"; 15
        // becomes "15.000", then "15." and then "15".
        auto text = juce::String (value, 3);

        // Zeros may go only behind a decimal point; without this test a text such as "150" would
        // shrink to "15".
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return text;
    }

    /** What a valid key does, position by position, e.g. "w, x, -z, y". */
    juce::String readingOf (const InputKey& key)
    {
        juce::StringArray parts;

        // Each position holds an index into "wxyz", so a component must be 0 to 3. Component 3
        // with a negative sign reads "-z".
        for (size_t k = 0; k < 4; ++k)
            parts.add ((key.sign[k] < 0 ? "-" : "") + juce::String::charToString ("wxyz"[key.component[k]]));

        return parts.joinIntoString (", ");
    }
}

OptionsComponent::OptionsComponent (ConfigState& sharedState, VantorelLookAndFeel& lookAndFeelToUse,
                                    const juce::Font& textFontToUse, const juce::Font& labelFontToUse)
    : OptionsComponent (nullptr, &sharedState, lookAndFeelToUse, textFontToUse, labelFontToUse)
{
}

OptionsComponent::OptionsComponent (VantorelLookAndFeel& lookAndFeelToUse, const juce::Font& textFontToUse,
                                    const juce::Font& labelFontToUse)
    : OptionsComponent (std::make_unique<ConfigState>(), nullptr, lookAndFeelToUse, textFontToUse, labelFontToUse)
{
}

OptionsComponent::OptionsComponent (std::unique_ptr<ConfigState> ownStateToUse, ConfigState* sharedState,
                                    VantorelLookAndFeel& lookAndFeelToUse, const juce::Font& textFontToUse,
                                    const juce::Font& labelFontToUse)
    : vantorelLookAndFeel (lookAndFeelToUse), textFont (textFontToUse), labelFont (labelFontToUse),
      receivers (lookAndFeelToUse, textFontToUse, labelFontToUse),
      calibrationPanel (lookAndFeelToUse, textFontToUse, labelFontToUse),
      motionPlot (labelFontToUse),
      ownState (std::move (ownStateToUse)),
      state (sharedState != nullptr ? *sharedState : *ownState)
{
    inputKeyChoice.setEditableText (false);
    inputKeyChoice.setJustificationType (juce::Justification::centred);
    inputKeyChoice.setTextWhenNothingSelected ("own key, typed below");

    for (size_t i = 0; i < InputKeys::named.size(); ++i)
        inputKeyChoice.addItem (InputKeys::named[i].name, (int) i + 1);

    inputKeyChoice.setLookAndFeel (&vantorelLookAndFeel);
    inputKeyChoice.onChange = [this] { choiceChanged(); };

    // One click or Tab opens the editor: the window is meant to be usable from the keyboard.
    fieldControls.bind (ConfigFields::inputKey, inputKey);
    inputKey.setEditable (true, true, false);
    inputKey.setLookAndFeel (&vantorelLookAndFeel);
    inputKey.setColour (juce::Label::textColourId, Palette::dark);
    inputKey.setColour (juce::Label::backgroundColourId, Palette::light);
    inputKey.setFont (labelFont.withPointHeight (13.0f));
    inputKey.setJustificationType (juce::Justification::centred);
    inputKey.onTextChange = [this]
    {
        showInputKeyState();
        userChanged();
    };

    inputKeyStatus.setFont (labelFont.withPointHeight (13.0f));
    inputKeyStatus.setColour (juce::Label::textColourId, Palette::light);
    inputKeyStatus.setJustificationType (juce::Justification::topLeft);
    inputKeyStatus.setBorderSize ({});
    inputKeyStatus.setMinimumHorizontalScale (1.0f);   // wrap onto the second line, never squeeze

    fieldControls.bind (ConfigFields::receivers, receivers);
    receivers.onChange = [this] { userChanged(); };

    // The pages' buttons: one lit, like the main window's Serial and OSC pair.
    for (size_t i = 0; i < pageButtons.size(); ++i)
    {
        auto& button = pageButtons[i];
        button.setButtonText (pageTitles[i]);
        button.setRadioGroupId (1);
        button.setColour (juce::TextButton::buttonColourId, Palette::accent);
        button.setColour (juce::TextButton::buttonOnColourId, Palette::on);
        button.setLookAndFeel (&vantorelLookAndFeel);
        button.onClick = [this, i] { showPage ((Page) i); };
        addAndMakeVisible (button);
    }

    // The mounting: the stored rotation, shown in words; changed only by Keep and Clear.
    fieldControls.bind (ConfigFields::mountingRotation, mounting);
    mounting.setFont (labelFont.withPointHeight (13.0f));
    mounting.setColour (juce::Label::textColourId, Palette::light);
    mounting.setBorderSize ({});

    for (auto* button : { &calibrate, &clearMounting })
    {
        button->setColour (juce::TextButton::buttonColourId, Palette::accent);
        button->setLookAndFeel (&vantorelLookAndFeel);
    }

    calibrate.setButtonText ("Calibrate mounting");
    calibrate.onClick = [this] { if (onStartCalibration != nullptr) onStartCalibration(); };
    clearMounting.setButtonText ("Clear");
    clearMounting.onClick = [this]
    {
        state.setField (ConfigFields::mountingRotation, juce::String());
        userChanged();
    };

    calibrationPanel.onKeep = [this] (const Quaternion& rotation) { keepMounting (rotation); };
    calibrationPanel.onTryAgain = [this] { if (onStartCalibration != nullptr) onStartCalibration(); };
    calibrationPanel.onCancel = [this] { if (onCancelCalibration != nullptr) onCancelCalibration(); };

    addSection (Page::general, "Tracker Input");
    // The port shares the row (the page has no room for another on a small screen),
    // before the choice, so Tab from the choice still goes on down the page.
    addRow (Page::general, "Tracker sends", { { &makeStandardControl (ConfigFields::trackerPort), 1,
                                                ConfigFields::trackerPort.label },
                                              { &inputKeyChoice, 2 } }, 25);
    addRowFor (Page::general, ConfigFields::inputKey, { { &inputKey } }, 25);
    addRow (Page::general, {}, { { &inputKeyStatus } }, 34);
    addStandardRows (Page::general);
    addSection (Page::general, "Extra Receivers");
    addRow (Page::general, {}, { { &receivers } }, ReceiverRows::getContentHeight());

    addSection (Page::mounting, "Mounting");
    addRowFor (Page::mounting, ConfigFields::mountingRotation, { { &mounting } }, 34);
    addRow (Page::mounting, {}, { { &calibrate, 2 }, { &clearMounting, 1 } }, 30);
    addRow (Page::mounting, {}, { { &calibrationPanel } }, CalibrationPanel::height);
    addStandardRows (Page::mounting);

    addStandardRows (Page::motion);
    // Below the page's controls, however many rows they take, in the room they leave.
    auto controlsBottom = 0;
    forEachRowPlace (Page::motion, [&] (const Row&, juce::Rectangle<int> a, juce::Rectangle<int> b)
                     { controlsBottom = juce::jmax (controlsBottom, a.getBottom(), b.getBottom()); });
    addRow (Page::motion, {}, { { &motionPlot } },
            juce::jlimit ((int) MotionPlot::smallestHeight, (int) MotionPlot::largestHeight,
                          tallestHeight - margin - gap - controlsBottom));

    for (auto& row : rows)
        for (auto& part : row.parts)
            addChildComponent (part.control);

    state.addListener (this);

    showInputKeyState();
    showMotionState();
    motionPlot.showStages (EngineSettings::toMotionSettings (state.get()));
    showPage (Page::general);
    setSize (width, getContentHeight());
}

OptionsComponent::~OptionsComponent()
{
    state.removeListener (this);
}

void OptionsComponent::fieldChanged (const FieldSpec& field)
{
    if (&field == &ConfigFields::inputKey)
        showInputKeyState();

    if (&field == &ConfigFields::smoothing || &field == &ConfigFields::driftPull || &field == &ConfigFields::mountingRotation)
        showMotionState();

    // Whichever stage a field switches, the plot's legend names the ones on.
    motionPlot.showStages (EngineSettings::toMotionSettings (state.get()));
}

// The common look of the number fields; what may be typed and what an edit does are set by the
// caller.
void OptionsComponent::setUpField (juce::Label& field)
{
    // One click or Tab opens the editor: the window is meant to be usable from the keyboard.
    field.setEditable (true, true, false);
    field.setLookAndFeel (&vantorelLookAndFeel);
    field.setColour (juce::Label::textColourId, Palette::dark);
    field.setColour (juce::Label::backgroundColourId, Palette::light);
    field.setFont (labelFont.withPointHeight (13.0f));
    field.setJustificationType (juce::Justification::centred);
}

void OptionsComponent::addStandardRows (Page pageToFill)
{
    // In table order: a section where a row starts one, a row captioned by the row's
    // first field, a field beside the one before it where its description says so.
    for (const auto* field : ConfigFields::all)
    {
        if (field->place != FieldPlace::optionsWindow || field->ownControl || field->page != pageToFill)
            continue;

        if (field->section != nullptr)
            addSection (pageToFill, field->section);

        auto& control = makeStandardControl (*field);

        // One beside the one before it with a label of its own has it over itself.
        if (field->besidePrevious && ! rows.empty())
            rows.back().parts.push_back ({ &control, 1, field->label });
        else
            addRowFor (pageToFill, *field, { { &control } }, field->kind == FieldKind::flag ? 30 : 25);
    }
}

juce::Component& OptionsComponent::makeStandardControl (const FieldSpec& field)
{
    if (field.kind == FieldKind::flag)
    {
        auto button = std::make_unique<juce::TextButton> (field.buttonText);
        button->setClickingTogglesState (true);
        button->setColour (juce::TextButton::buttonColourId, Palette::accent);
        button->setColour (juce::TextButton::buttonOnColourId, Palette::on);
        button->setLookAndFeel (&vantorelLookAndFeel);
        button->onClick = [this] { userChanged(); };
        fieldControls.bind (field, *button);
        standardControls.push_back (std::move (button));
        return *standardControls.back();
    }

    if (field.kind == FieldKind::itemId)
    {
        auto box = std::make_unique<juce::ComboBox>();
        box->setEditableText (false);
        box->setJustificationType (juce::Justification::centred);

        for (int id = 1; id <= field.choices.size; ++id)
            box->addItem (ConfigFields::choiceName (field, id), id);

        // A choice that names none (a file from before the setting) reads as the first.
        box->setTextWhenNothingSelected (field.hint != nullptr ? field.hint : ConfigFields::choiceName (field, 1));
        box->setLookAndFeel (&vantorelLookAndFeel);
        box->onChange = [this] { userChanged(); };
        // Bound once it has its items, which are all it can show.
        fieldControls.bind (field, *box);
        standardControls.push_back (std::move (box));
        return *standardControls.back();
    }

    auto text = std::make_unique<FieldWithHint>();
    setUpField (*text);

    if (field.kind == FieldKind::number)
    {
        // Numbers only; what they mean is read when the configuration is applied.
        text->restrictInput (8, "0123456789.");
        text->setHint (field.hint != nullptr ? juce::String (field.hint) : numberHint (field.range.fallback));
    }
    else if (field.hint != nullptr)
    {
        text->setHint (field.hint);
    }

    if (field.kind == FieldKind::number && field.range.wholeNumbers)
    {
        // A port is a whole number within its range, or empty for its default.
        text->onTextChange = [this, &field, control = text.get()]
        {
            const auto typed = control->getText();
            const auto within = typed.containsOnly ("0123456789") && typed.length() <= 5
                                && typed.getIntValue() >= field.range.lowest && typed.getIntValue() <= field.range.highest;

            if (typed.isEmpty() || within || onRefused == nullptr)
                userChanged();
            else
                onRefused (field, juce::String (field.label) + " kept: " + ConfigFields::rangeWords (field));
        };
    }
    else if (field.check != nullptr)
    {
        // A text its description checks: one that does not read is kept out, with why.
        text->onTextChange = [this, &field, control = text.get()]
        {
            const auto problem = field.check (control->getText());

            if (problem.isEmpty() || onRefused == nullptr)
                userChanged();
            else
                onRefused (field, juce::String (field.label) + " kept: " + problem);
        };
    }
    else
    {
        text->onTextChange = [this] { userChanged(); };
    }

    fieldControls.bind (field, *text);
    standardControls.push_back (std::move (text));
    return *standardControls.back();
}

FieldWithHint& OptionsComponent::numberField (const FieldSpec& field) const
{
    auto* control = dynamic_cast<FieldWithHint*> (fieldControls.find (field));
    jassert (control != nullptr);
    return *control;
}

void OptionsComponent::MountingField::paint (juce::Graphics& g)
{
    // The four numbers are for the settings file; a person reads the turn in words.
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (getFont());
    // As many lines as fit the height, but at least one: a field 34 high with a font 16 high gets
    // 2. The scale of 1.0 keeps the letters from being squeezed to fit.
    g.drawFittedText (CalibrationText::mountingInWords (getText()), getLocalBounds(), juce::Justification::topLeft,
                      juce::jmax (1, (int) ((float) getHeight() / getFont().getHeight())), 1.0f);
}

// A row without parts is what marks a section; its height comes from sectionHeight, so the 0
// stored here is not used.
void OptionsComponent::addSection (Page pageOfRow, const juce::String& title)
{
    rows.push_back ({ pageOfRow, title, {}, 0 });
}

// The parts are copied into the row, but they point at the controls, which therefore must live as
// long as the rows do. Members of this component do.
void OptionsComponent::addRow (Page pageOfRow, const juce::String& caption, std::initializer_list<Part> parts,
                               int controlHeight)
{
    rows.push_back ({ pageOfRow, caption, parts, controlHeight });
}

void OptionsComponent::addRowFor (Page pageOfRow, const FieldSpec& first, std::initializer_list<Part> parts,
                               int controlHeight)
{
    // The caption is the description's label of the row's first setting.
    jassert (first.label != nullptr);
    addRow (pageOfRow, juce::String (first.label), parts, controlHeight);
}

// Calls fn with the row, its caption area and its control area, for the rows of one page. Places
// start below the page buttons, at 10 + 30 + 10 = 50. On the general page the first section bar
// takes 50 to 100; the next row starts at 110, with its caption to 130 and a control 25 high to
// 155, and the row after that starts at 165.
template <typename Fn>
void OptionsComponent::forEachRowPlace (Page pageToPlace, Fn&& fn) const
{
    const auto rowWidth = width - 2 * margin;
    auto y = margin + pageButtonHeight + gap;

    for (const auto& row : rows)
    {
        if (row.page != pageToPlace)
            continue;

        // A section passes its whole bar as the caption area and an empty control area, so it adds
        // a title to paint and nothing to place.
        if (row.parts.empty())
        {
            fn (row, juce::Rectangle<int> (margin, y, rowWidth, sectionHeight), juce::Rectangle<int>());
            y += sectionHeight + gap;
            continue;
        }

        // Without a caption the area has no height, and the controls move up to the top of the
        // row.
        const auto captionArea = juce::Rectangle<int> (margin, y, rowWidth, row.caption.isEmpty() ? 0 : captionHeight);
        const auto controlArea = juce::Rectangle<int> (margin, captionArea.getBottom(), rowWidth, row.controlHeight);
        fn (row, captionArea, controlArea);
        y = controlArea.getBottom() + gap;
    }
}

// The largest bottom edge of all pages, plus the margin, so the window keeps one size when the
// page changes. The motion page, for example, ends at 500 and would need 510.
int OptionsComponent::getContentHeight() const
{
    auto bottom = 0;

    for (auto p : { Page::general, Page::mounting, Page::motion })
        forEachRowPlace (p, [&bottom] (const Row&, juce::Rectangle<int> first, juce::Rectangle<int> second)
        {
            // Both areas count because a section has only the first; its empty second one has a
            // bottom of 0 and cannot win.
            bottom = juce::jmax (bottom, first.getBottom(), second.getBottom());
        });

    return bottom + margin;
}

void OptionsComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::dark);

    forEachRowPlace (page, [&] (const Row& row, juce::Rectangle<int> captionArea, juce::Rectangle<int>)
    {
        if (row.parts.empty())
        {
            // A section bar as the main window draws them.
            g.setColour (Palette::light);
            g.fillRoundedRectangle (captionArea.toFloat(), 3.0f);
            g.setColour (Palette::dark);
            g.setFont (textFont.withPointHeight (15.0f));
            WholeText::draw (g, row.caption, captionArea.withTrimmedLeft (10), juce::Justification::left);
        }
        else
        {
            g.setColour (Palette::light);
            g.setFont (textFont.withPointHeight (14.0f));
            // A part with a caption of its own has it over itself; the row's spans the others.
            juce::Rectangle<int> rowCaption;

            for (const auto& part : row.parts)
            {
                const auto over = captionArea.withLeft (part.control->getX()).withWidth (part.control->getWidth());

                if (part.caption != nullptr)
                    WholeText::draw (g, part.caption, over, juce::Justification::centredLeft);
                else
                    rowCaption = rowCaption.isEmpty() ? over : rowCaption.getUnion (over);
            }

            if (row.caption.isNotEmpty())
                WholeText::draw (g, row.caption, rowCaption, juce::Justification::centredLeft);
        }
    });
}

void OptionsComponent::resized()
{
    // The page buttons share the row as the main window's Serial and OSC do.
    const auto buttonWidth = (width - 2 * margin - ((int) pageButtons.size() - 1) * gap) / (int) pageButtons.size();

    for (size_t i = 0; i < pageButtons.size(); ++i)
        pageButtons[i].setBounds (margin + (int) i * (buttonWidth + gap), margin, buttonWidth, pageButtonHeight);

    // Every page is laid out, shown or not, so a control's place never depends on the page.
    for (auto p : { Page::general, Page::mounting, Page::motion })
        forEachRowPlace (p, [] (const Row& row, juce::Rectangle<int>, juce::Rectangle<int> controlArea)
        {
            // For a section this stays 0, which does no harm: the loop that divides by it has no
            // parts to run over.
            auto shares = 0;

            for (const auto& part : row.parts)
                shares += part.share;

            const auto free = controlArea.getWidth() - gap * ((int) row.parts.size() - 1);
            auto x = controlArea.getX();

            for (size_t i = 0; i < row.parts.size(); ++i)
            {
                const auto& part = row.parts[i];
                // The last part takes what is left, so rounding never leaves the row short of its
                // right edge. Calibrate and Clear, with shares 2 and 1, split 270: the first gets
                // 270 * 2 / 3 = 180, the second runs from 200 to 290 and gets 90.
                const auto partWidth = i + 1 == row.parts.size() ? controlArea.getRight() - x : free * part.share / shares;
                part.control->setBounds (x, controlArea.getY(), partWidth, controlArea.getHeight());
                x += partWidth + gap;
            }
        });
}

// Used by the page buttons and by code alike. It changes what is seen, not the configuration, so
// nothing is reported.
void OptionsComponent::showPage (Page newPage)
{
    page = newPage;
    // A click does not toggle these buttons by itself; this lights the right one, and the radio
    // group puts out the others. Without a notification it does not call back into onClick.
    pageButtons[(size_t) page].setToggleState (true, juce::dontSendNotification);

    for (auto& row : rows)
        for (auto& part : row.parts)
            part.control->setVisible (row.page == page);

    // Section bars and captions are drawn by paint rather than by children, so changing the
    // children's visibility alone could leave the old page's texts standing.
    repaint();
}

void OptionsComponent::read (ConfigValues& values) const
{
    fieldControls.copyBoundFields (values);
}

void OptionsComponent::write (const ConfigValues& values)
{
    // The controls and the page's hints follow the state.
    fieldControls.setBoundFields (values);
}

void OptionsComponent::setPresets (const std::vector<PresetsFile::Entry>& presets)
{
    receivers.setPresets (presets);
}

void OptionsComponent::showReceiverStates (const std::vector<StatusText::Short>& states)
{
    receivers.showStates (states);
}

void OptionsComponent::focusFirstControl()
{
    switch (page)
    {
        case Page::general:   inputKeyChoice.grabKeyboardFocus(); break;
        case Page::mounting:  focusCalibration(); break;
        case Page::motion:    fieldControls.find (ConfigFields::smoothing)->grabKeyboardFocus(); break;
    }
}

// The page comes first, since a hidden component cannot take the keyboard focus.
void OptionsComponent::focusCalibration()
{
    if (page != Page::mounting)
        showPage (Page::mounting);

    // The step's own button while one runs, else the start.
    if (! calibrationPanel.focusStep())
        calibrate.grabKeyboardFocus();
}

void OptionsComponent::showCalibration (const TrackingEngine::CalibrationState& calibration)
{
    // A person following the steps from the keyboard keeps the focus on the step's
    // button as the buttons change (Cancel, then Keep or Try again, then the start).
    const auto followFocus = page == Page::mounting
                          && (calibrate.hasKeyboardFocus (false) || calibrationPanel.hasKeyboardFocus (true));

    if (calibrationPanel.show (calibration) && followFocus)
        focusCalibration();
}

void OptionsComponent::keepMounting (const Quaternion& rotation)
{
    state.setField (ConfigFields::mountingRotation, EngineSettings::mountingText (rotation));
    userChanged();

    if (onCancelCalibration != nullptr)
        onCancelCalibration();
}

void OptionsComponent::showMotionState()
{
    const auto& values = state.get();
    const auto choice = values.smoothing;
    const auto custom = choice == SmoothingStrength::custom;

    // The hints show the numbers in force: the named strength's, or what an empty
    // custom field stands for.
    const auto strength = EngineSettings::namedStrength (choice);
    const auto numbers = strength.has_value() ? OneEuroFilter::settingsFor (*strength) : OneEuroFilter::Settings();
    auto& minCutoff = numberField (ConfigFields::smoothingMinCutoff);
    auto& beta = numberField (ConfigFields::smoothingBeta);
    minCutoff.setHint (numberHint (strength.has_value() ? numbers.minCutoffHz : ConfigFields::smoothingMinCutoff.range.fallback));
    beta.setHint (numberHint (strength.has_value() ? numbers.beta : ConfigFields::smoothingBeta.range.fallback));
    minCutoff.setEnabled (custom);
    beta.setEnabled (custom);

    numberField (ConfigFields::driftWindow).setEnabled (values.driftPull);
    numberField (ConfigFields::driftTimeConstant).setEnabled (values.driftPull);

    clearMounting.setEnabled (values.mountingRotation.isNotEmpty());
    mounting.repaint();
}

void OptionsComponent::userChanged()
{
    if (onChange != nullptr)
        onChange();
}

void OptionsComponent::choiceChanged()
{
    const auto index = inputKeyChoice.getSelectedId() - 1;

    if (index < 0 || index >= (int) InputKeys::named.size())
        return;

    state.setField (ConfigFields::inputKey, juce::String (InputKeys::named[(size_t) index].key));
    userChanged();
}

void OptionsComponent::showInputKeyState()
{
    const auto parsed = InputKey::parse (state.get().inputKey);

    // A named key is shown by its name however it is spelled; any other by "own key".
    auto choice = 0;

    for (size_t i = 0; i < InputKeys::named.size() && parsed.key.has_value(); ++i)
        if (InputKey::parse (InputKeys::named[i].key).key == parsed.key)
            choice = (int) i + 1;

    inputKeyChoice.setSelectedId (choice, juce::dontSendNotification);

    // As with the output key, a key that does not parse leaves the last valid one in
    // force; here the window says so in place of a message box.
    inputKeyStatus.setText (parsed.key.has_value()
                                ? "Numbers read in turn as " + readingOf (*parsed.key)
                                      + "; three numbers are yaw, pitch, roll."
                                : "Not applied, the last valid key stays: " + parsed.problem + ".",
                            juce::dontSendNotification);
}
