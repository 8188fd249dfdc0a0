/*
 * Turns the dictionary, command and menu tables into finished objects that many device models can
 * read at once. Each getter at the end holds one function-local static, filled on first use by its
 * own build function, so a part is not built until it is asked for. The parameter and command
 * builders add one element per table row, in row order, so an index into the result is also the
 * index of the row. Objects are completed while still private to their builder and handed out only
 * for reading.
 */
#include "DtmSpecific/SharedDescription.h"

#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/HARTResponseCode.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/UI/IMenuBuilder.h"
#include "DeviceModel/UI/MenuTrees.h"
#include "DeviceModel/UI/MenuUpdater.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/DictionaryTable.h"
#include "DtmSpecific/MenuInitializer.h"
#include "DtmSpecific/TableText.h"
#include "Contracts/ParameterTypes.h"

#include <stdexcept>
#include <string>

namespace
{
using namespace kr70::transmitter;

CSharedRef<CEnumValueList> Entries(const PrimitiveParameter& row)
{
    // A parameter without entries gets a null reference, not an empty list, so a reader tests the
    // reference before using it.
    if (row.entries.empty())
        return nullptr;
    auto list = std::make_unique<CEnumValueList>();
    // As AddPossibleValue takes them: one byte of the value.
    for (const EnumEntry& entry : row.entries)
        list->Add(static_cast<BYTE>(entry.value), TableText(entry.label), TableText(entry.help));
    return ShareBlock(std::move(list));
}

// The display format the factory gives an integer parameter, replaced by the
// dictionary's own (kept in lower case, as SetDisplayFormat keeps it).
_bstr_t DisplayFormat(const PrimitiveParameter& row)
{
    // Reads the row's numeric part without testing it; AddOptions calls this only after it has
    // found that part present.
    if (row.numeric->displayFormat.has_value())
        return CNumericParameter::LowerCaseFormat(TableText(*row.numeric->displayFormat));
    // The two comparisons depend on the numeric order of the type codes: codes up to EUInt32 print
    // unsigned, those above it up to EInt32 print signed, and any higher code gets an empty
    // format. Inserting or renumbering a type code can therefore change the format of a parameter.
    if (row.typeCode <= EUInt32)
        return _bstr_t(u"%u");
    if (row.typeCode <= EInt32)
        return _bstr_t(u"%d");
    return _bstr_t(u"");
}

void AddOptions(const PrimitiveParameter& row, CSharedDescription::Parameter& shared)
{
    // For other kinds of parameter both option references stay null. The second test also keeps
    // the code below from dereferencing an absent numeric part.
    if (CreationKindOf(row.typeCode) != CreationKind::Numeric || !row.numeric.has_value())
        return;
    auto atDefault = std::make_unique<CNumericOptions>();
    atDefault->m_displayFormat = DisplayFormat(row);
    if (row.numeric->defaultValue.has_value())
        atDefault->m_defaultValue = *row.numeric->defaultValue;
    // The copy has to be taken here: after the format and default are set, so that both option
    // sets carry them, and before the range and factor, so that the set used for storing the
    // default stays without them.
    auto kept = std::make_unique<CNumericOptions>(*atDefault);
    // SetRangeMinimum on a parameter without ranges makes the range
    // [minimum, no upper limit]; SetRangeMaximum then sets its maximum.
    kept->m_pRanges = new CNumericRange(row.numeric->rangeMinimum, row.numeric->rangeMaximum);
    kept->m_factor = row.numeric->factor;
    shared.defaultOptions = ShareBlock(std::move(atDefault));
    shared.options = ShareBlock(std::move(kept));
}

std::vector<CSharedDescription::Parameter> BuildParameters()
{
    const std::vector<PrimitiveParameter>& rows = PrimitiveParameters();
    std::vector<CSharedDescription::Parameter> parameters;
    parameters.reserve(rows.size());
    for (const PrimitiveParameter& row : rows)
    {
        // Made anew for each row, so that a label, unit or flag from one row cannot carry over to
        // the next one that lacks it.
        CSharedDescription::Parameter shared;
        shared.name = TableText(row.name);
        shared.kind = CreationKindOf(row.typeCode);
        shared.hasLabel = row.label.has_value();
        shared.hasHelp = row.help.has_value();
        if (shared.hasLabel)
            shared.label = TableText(*row.label);
        if (shared.hasHelp)
            shared.help = TableText(*row.help);
        if (!row.unitText.empty())
            shared.unit = TableText(row.unitText);
        // Comes after the texts are filled in, because the block is given the same strings. A text
        // the row lacks is passed as the empty text.
        shared.description = MakeSharedBlock<CParameterDescription>(
            row.id, shared.name, shared.hasLabel ? shared.label : EmptyText(),
            shared.hasHelp ? shared.help : EmptyText(), !row.unitText.empty() ? shared.unit : EmptyText());
        shared.entries = Entries(row);
        AddOptions(row, shared);
        parameters.push_back(std::move(shared));
    }
    return parameters;
}

std::vector<CParameterDescriptionRef> BuildStructureDescriptions()
{
    std::vector<CParameterDescriptionRef> made;
    // Collections come first, so index array i is found at Collections().size() + i; with 4
    // collections, index array 0 is element 4. Swapping the two loops would give structures each
    // other's names and ids.
    made.reserve(Collections().size() + IndexArrays().size());
    for (const Collection& row : Collections())
        made.push_back(MakeSharedBlock<CParameterDescription>(row.id, TableText(row.name)));
    for (const IndexArray& row : IndexArrays())
        made.push_back(MakeSharedBlock<CParameterDescription>(row.id, TableText(row.name)));
    return made;
}

void AddItems(CHARTCommand& command, const Transaction& transaction)
{
    // Items are added in table order, separately for request and reply. A constant carries its own
    // value, while any other kind is added as a parameter id with the mask that applies to it.
    for (const CommandItem& item : transaction.request)
    {
        if (item.kind == ItemKind::Constant)
            command.AddRequestConstant(item.constant, transaction.number);
        else
            command.AddRequestItem(item.parameterId, transaction.number, item.mask, kItemInfo);
    }
    for (const CommandItem& item : transaction.reply)
    {
        if (item.kind == ItemKind::Constant)
            command.AddReplyConstant(item.constant, transaction.number);
        else
            command.AddReplyItem(item.parameterId, transaction.number, item.mask, kItemInfo);
    }
}

std::vector<std::shared_ptr<const CHARTCommand>> BuildCommands()
{
    std::vector<std::shared_ptr<const CHARTCommand>> commands;
    commands.reserve(HartCommands().size());
    for (const HartCommand& row : HartCommands())
    {
        auto command = std::make_shared<CHARTCommand>(row.number);
        for (const Transaction& transaction : row.transactions)
        {
            // Transaction 0 is filled without being added first; only higher numbers need a call
            // to AddTransaction.
            if (transaction.number != 0)
            {
                const ULONG created = command->AddTransaction(0);
                // AddTransaction returns the number it gave, and the items below are filed under
                // the number in the table, so the two must agree. If a row lists transaction 2
                // where the call returns 1, building stops here instead of filing items under the
                // wrong transaction.
                if (created != transaction.number)
                    throw std::logic_error("Command " + std::to_string(row.number) + ": transaction " +
                                           std::to_string(transaction.number) + " out of order");
            }
            AddItems(*command, transaction);
        }
        for (const ResponseCode& code : row.responseCodes)
            command->AddResponseCode(
                new CHARTResponseCode(code.code, code.type, TableText(code.descriptionKey), EmptyText()));
        // From here on the command is held through a pointer to const, so its transactions, items
        // and response codes must all be in place by now.
        commands.push_back(std::move(command));
    }
    return commands;
}
// The lists that adding the table's selector entries in order makes.
std::shared_ptr<const CCommandSelector::Lists> BuildSelectorLists()
{
    auto lists = std::make_shared<CCommandSelector::Lists>();
    // Each entry goes to the end of its parameter's list, so table order decides which command
    // stands first. If the row of command 3 precedes that of command 9 and both read one
    // parameter, 3 heads its read list. Reordering rows can thus change the command that transfers
    // a parameter.
    for (const HartCommand& row : HartCommands())
        for (const SelectorEntry& entry : row.selector)
            (entry.direction == Direction::Write ? lists->write : lists->read)[entry.parameterId].emplace_back(
                row.number, entry.transaction);
    return lists;
}
// The building side of a menu builder over trees of their own: what the
// menu initializer's walk builds, without a device model.
class CTreeBuilder : public IMenuBuilder
{
public:
    // Keeps only a reference; the trees must outlive the builder.
    explicit CTreeBuilder(CMenuTrees& trees) : m_trees(trees) {}

    void CreateRoot(const _bstr_t& progId, bool hide) override { m_trees.CreateRoot(progId, hide); }
    void AddParameterItem(ULONG parameterId, bool visible, bool readOnly) override
    {
        m_trees.AddParameterItem(parameterId, visible, readOnly);
    }
    void AddMethodItem(const _bstr_t& methodName, bool visible) override { m_trees.AddMethodItem(methodName, visible); }
    void AddTextItem(const _bstr_t& text, bool visible) override { m_trees.AddTextItem(text, visible); }
    void AddStaticTextItem(const _bstr_t& text, bool visible) override { m_trees.AddStaticTextItem(text, visible); }
    void AddIndexedParameterItem(ULONG parameterId, const std::vector<MenuIndexEntry>& indexEntries, bool visible,
                                 bool readOnly) override
    {
        m_trees.AddIndexedParameterItem(parameterId, indexEntries, visible, readOnly);
    }
    void SetItemAttribute(LONG bits) override { m_trees.SetItemAttribute(bits); }
    void AddMenu(const _bstr_t& label, const _bstr_t& name, bool visible) override
    {
        m_trees.AddMenu(label, name, visible);
    }
    IMenuItem* EndMenu() override { return m_trees.EndMenu(); }
    // This lookup and the two below that return null have no device model to answer from. A menu
    // walk run over this builder must therefore not depend on a found menu, an updater or a
    // parameter.
    IMenuItem* FindMenu(LONG, const _bstr_t&, const _bstr_t&) override { return nullptr; }
    std::unique_ptr<CMenuUpdater> CreateUpdater(LONG) override { return nullptr; }
    IPrimitiveParameter* GetPrimitiveParameter(LONG, ULONG) override { return nullptr; }
    void AddImageItem(const _bstr_t& imagePath) override { m_trees.AddImageItem(imagePath); }

private:
    CMenuTrees& m_trees;
};

std::shared_ptr<const CMenuTrees> BuildMenuTrees()
{
    auto trees = std::make_shared<CMenuTrees>();
    // The builder lives only for the walk, while the trees it fills go on in the returned pointer,
    // which allows reading only.
    CTreeBuilder builder(*trees);
    CMenuInitializer::Build(builder);
    return trees;
}

} // namespace

const std::vector<CSharedDescription::Parameter>& CSharedDescription::Parameters()
{
    // The build function must not call this getter, directly or indirectly: entering the
    // initialization of a function-local static again from within itself is undefined behaviour.
    // The same holds for the getters below.
    static const std::vector<Parameter> parameters = BuildParameters();
    return parameters;
}

const std::vector<CParameterDescriptionRef>& CSharedDescription::StructureDescriptions()
{
    static const std::vector<CParameterDescriptionRef> descriptions = BuildStructureDescriptions();
    return descriptions;
}

const std::vector<std::shared_ptr<const CHARTCommand>>& CSharedDescription::Commands()
{
    static const std::vector<std::shared_ptr<const CHARTCommand>> commands = BuildCommands();
    return commands;
}

const std::shared_ptr<const CCommandSelector::Lists>& CSharedDescription::SelectorLists()
{
    // The getter returns a reference to this pointer; a holder that may outlast the static has to
    // copy the pointer, which keeps the lists alive.
    static const std::shared_ptr<const CCommandSelector::Lists> lists = BuildSelectorLists();
    return lists;
}

const std::shared_ptr<const CMenuTrees>& CSharedDescription::MenuTrees()
{
    static const std::shared_ptr<const CMenuTrees> trees = BuildMenuTrees();
    return trees;
}
