#include "window/controls/FieldControls.h"

namespace
{
    // Each kind of value has its one kind of control; any other pairing is a
    // binding mistake, caught where the field is bound.
    void readFrom (const juce::Button* b, bool& value)              { value = b->getToggleState(); }
    void readFrom (const juce::ComboBox* c, int& value)             { value = c->getSelectedId(); }
    void readFrom (const juce::Label* l, juce::String& value)       { value = l->getText(); }
    void readFrom (const ReceiverRows* r, juce::String& value)      { value = r->getText(); }
    template <typename C, typename V> void readFrom (const C*, V&)  { jassertfalse; }

    // A named choice's item IDs are its enum's numbers.
    template <typename Choice, std::enable_if_t<std::is_enum_v<Choice>, int> = 0>
    void readFrom (const juce::ComboBox* c, Choice& value)          { value = (Choice) c->getSelectedId(); }

    constexpr auto quiet = juce::dontSendNotification;

    void writeTo (juce::Button* b, bool value)                      { b->setToggleState (value, quiet); }
    void writeTo (juce::ComboBox* c, int value)                     { c->setSelectedId (value, quiet); }
    void writeTo (juce::Label* l, const juce::String& value)        { l->setText (value, quiet); }
    void writeTo (ReceiverRows* r, const juce::String& value)       { r->setText (value); }
    template <typename C, typename V> void writeTo (C*, const V&)   { jassertfalse; }

    template <typename Choice, std::enable_if_t<std::is_enum_v<Choice>, int> = 0>
    void writeTo (juce::ComboBox* c, Choice value)                  { c->setSelectedId ((int) value, quiet); }

    [[maybe_unused]] bool fits (FieldKind kind, juce::Button*)   { return kind == FieldKind::flag; }
    [[maybe_unused]] bool fits (FieldKind kind, juce::ComboBox*) { return kind == FieldKind::itemId; }
    [[maybe_unused]] bool fits (FieldKind kind, juce::Label*)    { return kind != FieldKind::flag && kind != FieldKind::itemId
                                                                             && kind != FieldKind::receiverList; }
    [[maybe_unused]] bool fits (FieldKind kind, ReceiverRows*)   { return kind == FieldKind::receiverList; }

    juce::Component* componentOf (const std::variant<juce::Button*, juce::ComboBox*, juce::Label*, ReceiverRows*>& control)
    {
        return std::visit ([] (auto* c) -> juce::Component* { return c; }, control);
    }
}

FieldControls::FieldControls (ConfigState& stateToAttach)
    : state (stateToAttach)
{
    state.addListener (this);
}

FieldControls::~FieldControls()
{
    state.removeListener (this);

    for (auto& binding : bindings)
        std::visit ([this] (auto* c) { c->removeListener (this); }, binding.control);
}

void FieldControls::bind (const FieldSpec& field, juce::Button& control)    { add (field, &control, control); }
void FieldControls::bind (const FieldSpec& field, juce::ComboBox& control)  { add (field, &control, control); }
void FieldControls::bind (const FieldSpec& field, juce::Label& control)     { add (field, &control, control); }
void FieldControls::bind (const FieldSpec& field, ReceiverRows& control)    { add (field, &control, control); }

void FieldControls::add (const FieldSpec& field, Control control, juce::Component& component)
{
    jassert (std::visit ([&field] (auto* c) { return fits (field.kind, c); }, control));
    jassert (findBinding (field) == nullptr);

    component.setName (field.key);
    bindings.push_back ({ &field, control });
    std::visit ([this] (auto* c) { c->addListener (this); }, control);
    show (bindings.back());
}

const FieldControls::Binding* FieldControls::findBinding (const FieldSpec& field) const
{
    for (auto& binding : bindings)
        if (binding.field == &field)
            return &binding;

    return nullptr;
}

const FieldControls::Binding* FieldControls::findBinding (const juce::Component* component) const
{
    for (auto& binding : bindings)
        if (componentOf (binding.control) == component)
            return &binding;

    return nullptr;
}

juce::Component* FieldControls::find (const FieldSpec& field) const
{
    if (auto* binding = findBinding (field))
        return componentOf (binding->control);

    return nullptr;
}

void FieldControls::edited (const juce::Component* component)
{
    const auto* binding = findBinding (component);

    if (binding == nullptr)
        return;

    auto values = state.get();

    values.forEachField ([this, binding] (const FieldSpec& field, auto& value)
    {
        if (&field != binding->field)
            return;

        std::visit ([&value] (auto* c) { readFrom (c, value); }, binding->control);
        state.setField (field, value, this);
    });
}

void FieldControls::show (const Binding& binding)
{
    auto values = state.get();

    values.forEachField ([this, &binding] (const FieldSpec& field, auto& value)
    {
        if (&field != binding.field)
            return;

        std::visit ([&value] (auto* c) { writeTo (c, value); }, binding.control);

        // A combo box holds only its items: an item ID it does not have (a port
        // that is gone, a number from a hand-edited file) selects nothing, and
        // nothing is what the field then holds.
        auto shown = value;
        std::visit ([&shown] (auto* c) { readFrom (c, shown); }, binding.control);

        if (shown != value)
            state.setField (field, shown, this);
    });
}

void FieldControls::fieldChanged (const FieldSpec& field)
{
    if (auto* binding = findBinding (field))
        show (*binding);
}

void FieldControls::copyBoundFields (ConfigValues& values) const
{
    values.forEachFieldWith (state.get(), [this] (const FieldSpec& field, auto& value, const auto& stateValue)
    {
        if (findBinding (field) != nullptr)
            value = stateValue;
    });
}

void FieldControls::setBoundFields (const ConfigValues& values)
{
    values.forEachField ([this] (const FieldSpec& field, const auto& value)
    {
        if (findBinding (field) != nullptr)
            state.setField (field, value);
    });
}
