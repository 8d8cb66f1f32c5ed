#pragma once
// The typed parameter set that heads every data file: the test method,
// frequencies, instruments, positioner and view settings of one measurement.
// Each value is addressed by a parameter identifier whose range says what
// kind of value it is (DataAwareTypes.h). Sets nest through nested sets and
// parameter arrays; the parameter array paNodes is a list of "nodes" over
// which the set offers a merged view, a node search and an optional "home"
// node that reads and writes are redirected to.
//
// A set also has a binary stored form (the self-sized block of a data file,
// followed by what the block says follows it), an XML form and a text
// listing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasePack/XYZArray/File_stream.h"
#include "BasePack/XYZArray/Tkzexceptions.h"
#include "BasePack/XYZArray/XYZArray.h"
#include "DataAwareTypes.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Variant.h"

class TMemoryStream;
class TStringList;
class TRiVEVDocument;
class TRiVEVElement;
class TRiVEVNode;

class TParameter {
public:
    // A display text that replaces an identifier's value in the listing.
    struct SEnumText {
        TDataAwareTypes Id;
        AnsiString Text;
    };

    // The version of the binary block this writer produces; the reader takes
    // every version up to it.
    static constexpr int32_t BlockVersion = 4;
    // Sets, parameter arrays and XML frames nest at most this deep in a file;
    // a deeper file is treated as damaged rather than risking the stack.
    static constexpr int MaxNesting = 256;

    TParameter();
    TParameter(const TParameter& other);
    TParameter(TParameter&& other) noexcept;
    // Assignment leaves the block size, which is scratch.
    TParameter& operator=(const TParameter& other);
    TParameter& operator=(TParameter&& other) noexcept;
    virtual ~TParameter();

    // Empty every identifier and value list and the required controls; the
    // enum texts and the home index stay.
    void ClearLists();
    void reset() { ClearLists(); }

    // --- Setters: add or replace one value. An identifier of another kind
    // throws ecInvalidWriteParameter naming its kind, and nothing is stored.
    void SetParameter(const TDataAwareTypes& id, std::string value);
    // Text literals would otherwise pick the bool overload.
    void SetParameter(const TDataAwareTypes& id, const char* value) {
        SetParameter(id, std::string(value ? value : ""));
    }
    void SetParameter(const TDataAwareTypes& id, int value);
    void SetParameter(const TDataAwareTypes& id, double value);
    void SetParameter(const TDataAwareTypes& id, bool value);
    void SetParameter(const TDataAwareTypes& id, TParameter value);
    void SetParameter(const TDataAwareTypes& id, TXYZArray value);
    // A byte blob; size 0 changes nothing. Blobs set here stand in ascending
    // identifier order.
    void SetParameter(const TDataAwareTypes& id, unsigned size, void* data);
    // Element `index` of parameter array `id`, growing the array with empty
    // sets as needed. Never redirected to a node.
    void SetParameter(const TDataAwareTypes& id, const TParameter& element, int index);

    // --- Getters: copy the value out; an absent identifier throws ecInvalidReadParameter.
    void GetParameter(const TDataAwareTypes& id, std::string& value) const;
    void GetParameter(const TDataAwareTypes& id, int& value) const;
    void GetParameter(const TDataAwareTypes& id, double& value) const;
    void GetParameter(const TDataAwareTypes& id, bool& value) const;
    void GetParameter(const TDataAwareTypes& id, TParameter& value) const;
    void GetParameter(const TDataAwareTypes& id, TXYZArray& value) const;
    // The blob's bytes into a buffer of GetVPSize(id) bytes; an absent blob
    // leaves the buffer untouched.
    void* GetParameter(const TDataAwareTypes& id, void* buffer) const;
    // The stream's size becomes the blob's length and its memory the bytes;
    // the position stays. An absent blob leaves the stream untouched.
    void GetParameter(const TDataAwareTypes& id, TMemoryStream* stream) const;

    std::string GetSzParameter(const TDataAwareTypes& id) const;
    int GetIParameter(const TDataAwareTypes& id) const;
    double GetDParameter(const TDataAwareTypes& id) const;
    bool GetBParameter(const TDataAwareTypes& id) const;
    AnsiString GetASParameter(const TDataAwareTypes& id) const;
    // The value when Isvalid(id), else the default (so an empty text gives it).
    std::string GetSzParameter(const TDataAwareTypes& id, std::string defaultValue) const;
    int GetIParameter(const TDataAwareTypes& id, int defaultValue) const;
    double GetDParameter(const TDataAwareTypes& id, double defaultValue) const;
    bool GetBParameter(const TDataAwareTypes& id, bool defaultValue) const;
    AnsiString GetASParameter(const TDataAwareTypes& id, AnsiString defaultValue) const;

    // 0 outside the blob range or for an absent blob.
    unsigned GetVPSize(const TDataAwareTypes& id) const;
    // 0 outside the parameter-array range or for an absent array.
    int GetPAPSize(const TDataAwareTypes& id) const;
    // Copies element `index` out (home index -1); ecInvalidReadParameter when there is none.
    void GetPAParameter(const TDataAwareTypes& id, TParameter& out, const int& index) const;
    // The stored element (home index reset to -1), or null.
    TParameter* GetPAParameter(const TDataAwareTypes& id, int index);

    // --- Removal.
    void ClearParameter(const TDataAwareTypes& id);
    void ClearPANode(const TDataAwareTypes& id, int index);

    // --- Queries.
    // The set's own lists hold a usable value (a text only when not empty).
    bool IsValid(const TDataAwareTypes& id) const;
    // The same, looking at the nodes first while a home node is set.
    bool Isvalid(const TDataAwareTypes& id) const;
    // Which node holds `id` while a home node is set: the home node first,
    // then every node in order.
    bool IsValidAnywhere(const TDataAwareTypes& id, int& index) const;
    bool IsEqual(const TDataAwareTypes& id, int value) const;
    bool IsEqual(const TDataAwareTypes& id, AnsiString value) const;
    // Text literals would otherwise pick the bool overload.
    bool IsEqual(const TDataAwareTypes& id, const char* value) const {
        return IsEqual(id, AnsiString(value));
    }
    bool IsEqual(const TDataAwareTypes& id, double value) const;
    // An absent boolean compares equal to false.
    bool IsEqual(const TDataAwareTypes& id, bool value) const;
    // Appends every identifier held, kind by kind.
    void GetValidEnums(std::vector<TDataAwareTypes>& out) const;

    // Same identifiers and values in the same order; home index, block size,
    // enum texts and required controls are not compared.
    bool operator==(const TParameter& other) const;
    bool operator!=(const TParameter& other) const { return !(*this == other); }

    // --- Enum texts.
    void PushVEnumText(const TDataAwareTypes& id, AnsiString text);
    void ClearVEnumText();
    AnsiString ReturnIndexText(const TDataAwareTypes& id) const;

    // --- Nodes (paNodes).
    void SetLinearHomeIdx(int index);
    // The last node whose text `id` equals `text` becomes the home node.
    void SetLinearHomeIdx(AnsiString text, const TDataAwareTypes& id);
    int GetLinearHomeIdx() const { return HomeIdx; }
    // Appends every node of the tree, depth first, to out's paNodes.
    void MakeParmsLinear(TParameter& out) const;
    // Every identifier any node holds, with the value of the earliest node.
    TParameter ReturnAllMerged() const;
    // Appends each identifier of `other` this set lacks; empties the required
    // controls first.
    void Merge(const TParameter& other);
    TParameter* GetNode(int value, bool& found, const TDataAwareTypes& id);
    TParameter* GetNode(AnsiString text, bool& found, const TDataAwareTypes& id);
    bool GetNode(TParameter& out, AnsiString text, bool& found, const TDataAwareTypes& id) const;

    // --- Binary block.
    // The byte size of this set's version-4 block (not of what follows it);
    // kept as the block size.
    int StorageSize();
    int GetBlockSize() const { return BlockSize; }
    // Fills a buffer of StorageSize() bytes with the version-4 block.
    void DataToBIN(char* buffer, int version);
    // Replaces the identifiers and plain values with those of the block and
    // answers its version. The block is trusted to hold the size its first
    // field gives; a damaged block throws "Defective parameter block.".
    int BINToData(char* block);
    // Writes the stored form (block, nested sets, array elements, datasets).
    bool save(_QRB::_FILE_STREAM& stream);
    // Reads a stored form; false after a defect, which is already reported.
    bool load(_QRB::_FILE_STREAM& stream);

    // --- XML form.
    bool LoadXML(TRiVEVDocument* document);
    void LoadXMLInfoNode(TRiVEVElement* frame, int& location, int& index,
                         std::vector<TDataAwareTypes>& arrays);
    void LoadXMLParameter(TRiVEVElement* first, int unused);
    void LoadXMLXYZData(TRiVEVElement* data);
    void LoadXMLBinaryData(TRiVEVElement* bdata);
    // What the readers of the XML data file form look at, told to the parser
    // while it reads, so that the file loader keeps only that and a document
    // of countless nodes no reader looks at costs no more memory than its
    // useful part. A document read through the filter reads exactly as the
    // whole document would. One filter serves one parse: it follows the
    // elements that are open.
    class TXMLReadFilter {
    public:
        TXMLReadFilter();
        ~TXMLReadFilter();
        TXMLReadFilter(const TXMLReadFilter&) = delete;
        TXMLReadFilter& operator=(const TXMLReadFilter&) = delete;

        // Asked as each element below the document element ends. Below each
        // element the readers look for certain names: some only the first of
        // its name (a "Size", an "Axis"), some every one (a "Value" of an
        // axis, the "Frame", "Graph", "DATA" and "BDATA" elements and the
        // values of a set), and inside a number's "Value" or a "DATA" the
        // first element of any name. False for every other element: one of
        // a name not read there, a later one where only the first is read,
        // one after an empty element whose reading fails, and any element
        // below one whose child elements no reader takes. "Frame" and
        // "Graph" elements, and the elements that hold them, always count,
        // for the check of how deeply sets nest counts them wherever they
        // are.
        bool ElementMatters(const TRiVEVElement& element);
        // Asked for each attribute, comment and processing instruction
        // inside an element. False for every comment and processing
        // instruction (the readers take only character data as an
        // element's text) and for every attribute but a "Type" or "Code"
        // with a value on a child of a "Frame" or "Graph" (the only ones
        // read; an empty one reads as none).
        static bool NodeMatters(const TRiVEVNode& node, const TRiVEVElement& element);

    private:
        struct TOpen;
        // The open elements whose children were asked about, outermost first.
        std::vector<TOpen> FOpen;
    };
    bool SaveXML(AnsiString fileName);
    bool SaveXMLParmNodes(TRiVEVDocument* document, TRiVEVElement* parent, int location, int index);
    void SaveXMLInfoNode(TRiVEVDocument* document, TRiVEVElement* frame, int location, int index);

    // --- Text listing and utilities.
    // Appends the listing to `list`, or, with a null list, saves it to
    // `fileName`.
    void TextFormatSave(AnsiString fileName, TStringList* list, AnsiString indent);
    AnsiString ReturnINIFormat(short id, AnsiString value);
    void CopyParm(TParameter& source, TDataAwareTypes id);
    bool CompareParm(TParameter& other, TDataAwareTypes id);
    void SetTestResults(Variant result);
    Variant GetTestResults(int variantType);
    void PrepareDAWControlRequired();
    void SetDAWControlRequired(const TDataAwareTypes& id, bool required);
    bool IsDAWControlRequired(const TDataAwareTypes& id);
    void SaveDAWControlRequired();
    void LoadDAWControlRequipred();
    bool RequiredFieldsFilled(AnsiString& missing, int& count);

private:
    // A dataset as the set holds it: an array is shared by the copies of the
    // set rather than copied, and every empty one shares a single array, so
    // that a block announcing datasets by the million costs a pointer each.
    class TDataset {
    public:
        TDataset() = default;
        explicit TDataset(TXYZArray array);
        const TXYZArray& Get() const;
        bool operator==(const TDataset& other) const { return Get() == other.Get(); }

    private:
        std::shared_ptr<const TXYZArray> array_;
    };

    // Takes every field but the block size from `source`.
    void TakeOver(TParameter&& source) noexcept;

    // Own-list operations, never redirected.
    void SetOwn(TDataAwareTypes id, std::string value);
    void SetOwn(TDataAwareTypes id, int value);
    void SetOwn(TDataAwareTypes id, double value);
    void SetOwn(TDataAwareTypes id, bool value);
    void SetOwn(TDataAwareTypes id, TParameter value);
    void SetOwn(TDataAwareTypes id, TXYZArray value);
    void SetOwnBlob(TDataAwareTypes id, unsigned size, const void* data);
    const std::vector<uint8_t>* FindBlob(TDataAwareTypes id) const;
    // The node that holds `id` while a home node is set, else null.
    const TParameter* RedirectedNode(TDataAwareTypes id) const;
    TParameter* RedirectedNodeForWrite(TDataAwareTypes id);
    // The node that holds `id`, or this set.
    const TParameter& ReadSet(TDataAwareTypes id) const;
    const std::vector<TParameter>* FindArray(TDataAwareTypes id) const;
    std::vector<TParameter>* FindArray(TDataAwareTypes id);
    const std::vector<TParameter>& Nodes() const;

    TParameter* FindNode(int value, bool& found, TDataAwareTypes id);
    TParameter* FindNode(const AnsiString& text, bool& found, TDataAwareTypes id);

    bool LoadStored(_QRB::_FILE_STREAM& stream, int depth, long fileEnd);
    void ReadBlock(const char* block, std::size_t size, long long following, int32_t& version);
    void LoadXMLParameterAt(TRiVEVElement* first, int depth);
    bool SaveXMLNodes(TRiVEVDocument* document, TRiVEVElement* parent, int location, int index,
                      bool openFrame);

    std::vector<SEnumText> EnumTexts;
    int32_t HomeIdx = -1;
    int32_t BlockSize = 0;

    std::vector<TDataAwareTypes> SzIds;
    std::vector<TDataAwareTypes> IntIds;
    std::vector<TDataAwareTypes> DblIds;
    std::vector<TDataAwareTypes> BoolIds;
    std::vector<TDataAwareTypes> ParmIds;
    std::vector<TDataAwareTypes> PAIds;
    std::vector<TDataAwareTypes> XYZIds;
    std::vector<TDataAwareTypes> VPIds;

    std::vector<std::string> SzValues;
    std::vector<int32_t> IntValues;
    std::vector<double> DblValues;
    std::vector<bool> BoolValues;
    std::vector<TParameter> ParmValues;
    std::vector<std::vector<TParameter>> PAValues;
    std::vector<TDataset> XYZValues;
    std::vector<std::vector<uint8_t>> VPValues;

    std::vector<TDataAwareTypes> RequiredControl;
};
