/*
 * Checks XmlDocumentReader from three sides: screen judges plain text, parse turns text into a
 * document, and readBinary first takes the text out of a binary block. Several tests are tables
 * whose rows pair an input with the expected verdict. A refusal is recognised by a piece of its
 * message, so rewording a message in the reader can break a row here. The bounds on depth, size,
 * names and attributes come from the reader's own constants. The last test feeds in states and
 * presets written by the processor, which must stay well inside those bounds.
 */
#include "StateTestSupport.h"
#include "core/XmlDocumentReader.h"

#include <set>

using zu::core::XmlDocumentReader;
using zu::test::nested;
using zu::test::numbered;

namespace
{
// The byte count leaves out the terminating zero, so an empty string arrives as zero bytes and is
// refused as "no text", while three spaces arrive as three bytes and are refused for having no
// root element.
juce::Result screen (const juce::String& text)
{
    return XmlDocumentReader::screen (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The markup JUCE's writer produces passes; anything JUCE's parser could hang on, expand or
// recurse deeply through is refused with its reason, before the parser sees it.
TEST (XmlDocumentReaderTest, ScreenAcceptsWhatJuceWritesAndRefusesTheRest)
{
    struct Case
    {
        const char* text;
        const char* refusal; // null: accepted
    };
    // The exponent rows show where that rule begins. Nine digits pass, as in 1e999999999, and
    // leading zeros do not count, as in -.5E-0000000000012. Ten digits are refused, even
    // 1234567890, which would still fit an int. Character references are resolved first, so the
    // row that spells 1 and e as references is read as 1e1234567890. A value that does not begin
    // as a number, such as x1e99999999999, passes with its long run of digits.
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters formatVersion=\"1\"><PARAM id=\"a\" value=\"0.5\"/></Parameters>", nullptr },
        { "<Parameters/>", nullptr },
        { "  <Parameters a='1' b = \"x &amp; &lt;&gt;&quot;&apos; &#233; &#x1F600;\">t&#9;<!-- c <?x?> --><![CDATA[<?p?>]]></Parameters>", nullptr },
        { "<Parameters><A><B/></A></Parameters>\n", nullptr },
        { "<Parameters></Parameters><?after?>", nullptr },
        { "<Parameters><?p?>x</Parameters>", "processing instruction" },
        { "<Parameters>x<?p?></Parameters>", "processing instruction" },
        { "<?xml version=\"1.0\"?><?other?><Parameters/>", "processing instruction" },
        { "<?p?><Parameters/>", "processing instruction" },
        { "<!DOCTYPE p [<!ENTITY e \"<a/>\">]><Parameters>&e;</Parameters>", "DOCTYPE" },
        { "<Parameters><!ELEMENT x ANY></Parameters>", "DOCTYPE" },
        { "<Parameters>&e;</Parameters>", "entity" },
        { "<Parameters a=\"&#0;\"/>", "character reference" },
        { "<Parameters a=\"&#x110000;\"/>", "character reference" },
        { "<Parameters a=\"&#xD800;\"/>", "character reference" },
        { "<Parameters a=\"&#x\" b=\"<c>\"/>", "character reference" },
        { "<Parameters a=\"&#12\"/>", "character reference" },
        { "<Parameters a=\"1\" b/>", "attribute without a value" },
        { "<Parameters a=1/>", "without quotes" },
        { "<Parameters a=c'><x>'/>", "without quotes" },
        { "<Parameters <!-- c --> a=\"1\"/>", "malformed tag" },
        { "<Parameters>< a/></Parameters>", "malformed tag" },
        { "<Parameters a=\"1/>", "unterminated attribute value" },
        { "<Parameters><!-- open </Parameters>", "unterminated comment" },
        { "<Parameters><![CDATA[ open </Parameters>", "unterminated character data" },
        { "<Parameters><A></Parameters>", "unterminated element" },
        { "</A><Parameters/>", "closing tag without an opening tag" },
        { "x<Parameters/>", "text outside the root element" },
        { "<?xml version=\"1.0\" <Parameters/>", "unterminated XML declaration" },
        // JUCE's number reader adds an exponent's digits up in an int.
        { "<Parameters a=\"1e999999999\" b=\" -.5E-0000000000012\" c=\"1e\" d=\"x1e99999999999\" e=\"e99999999999\"/>", nullptr },
        { "<Parameters a=\"\t+2.5e+12345678901\"/>", "exponent out of range" },
        { "<Parameters a='1e9970197670'/>", "exponent out of range" },
        { "<Parameters a=\"&#49;&#x65;1234567890\"/>", "exponent out of range" },
        { "<Parameters a=\"&#9;.5e-12345678901\"/>", "exponent out of range" },
        { "", "no text" },
        { "   ", "no root element" },
    };
    for (const auto& c : cases)
    {
        const auto result = screen (juce::CharPointer_UTF8 (c.text));
        if (c.refusal == nullptr)
        {
            // An accepted text must also come out of the parser as a document, otherwise the
            // screen would let through markup that JUCE then rejects.
            EXPECT_TRUE (result.wasOk()) << c.text << ": " << result.getErrorMessage();
            EXPECT_NE (XmlDocumentReader::parse (c.text, std::strlen (c.text)).document, nullptr) << c.text;
        }
        else
        {
            // A text that passes by mistake fails here too: a successful result has an empty
            // message, which contains none of the expected fragments.
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.text << ": " << result.getErrorMessage();
        }
    }
}

TEST (XmlDocumentReaderTest, NestingAndSizeAreBounded)
{
    const auto depth = XmlDocumentReader::maxDepth;
    // Exactly maxDepth levels pass and one more is refused, so a bound that is off by one in
    // either direction shows up.
    EXPECT_TRUE (screen (nested ("A", depth)).wasOk());
    EXPECT_TRUE (screen (nested ("A", depth - 1, "<B/>")).wasOk()) << "an empty element adds no level";
    EXPECT_TRUE (screen (nested ("A", depth + 1)).getErrorMessage().contains ("nested too deeply"));
    EXPECT_TRUE (screen (nested ("A", 25000)).getErrorMessage().contains ("nested too deeply"));
    // These 60000 tags have no closing tags, yet the expected message is about depth and not about
    // an unterminated element: the bound has to take effect during the scan, before the end of the
    // text is reached.
    EXPECT_TRUE (screen (juce::String::repeatedString ("<A>", 60000)).getErrorMessage().contains ("nested too deeply"));

    // The value alone fills maxTextBytes. The 15 bytes before it and the 3 after it put the text
    // 18 bytes past the bound, and as it is otherwise well formed, size is the one ground for
    // refusing it.
    std::string large ("<Parameters a=\"");
    large.append (XmlDocumentReader::maxTextBytes, 'x');
    large.append ("\"/>");
    EXPECT_TRUE (XmlDocumentReader::screen (large.data(), large.size()).getErrorMessage().contains ("larger than"));
}

// Every new tag or attribute name costs JUCE's parser an insertion into its sorted global pool, so a
// document of a megabyte can bring a hundred thousand of them; names cut from a crowded element and
// names met again cost nothing.
TEST (XmlDocumentReaderTest, DistinctNamesAreBounded)
{
    // The root R uses up one name, so most - 1 numbered tags reach the bound exactly and one more
    // passes it. In the attribute rows the tag P takes a second name, which leaves most - 2 for
    // the numbered attributes.
    const auto most = (int) XmlDocumentReader::maxDistinctNames;
    const auto document = [] (int elements, const char* pattern)
    { return "<R>" + numbered (pattern, elements) + "</R>"; };

    struct Case
    {
        const char* label;
        juce::String text;
        bool accepted;
    };
    // Tags and attributes draw on one count: t5 as a tag and t5 as an attribute are a single name,
    // so that row totals most - 2 plus R and P. The 100000 PARAM elements bring just four names:
    // R, PARAM, id and value. The 80000 attributes on E are accepted because names dropped at the
    // attribute cap are not counted.
    const Case cases[] = {
        { "tags up to the bound", document (most - 1, "<t#/>"), true },
        { "one tag past it", document (most, "<t#/>"), false },
        { "attributes across elements count, their tag once", document (most - 2, "<P a#=\"1\"/>"), true },
        { "one attribute past it", document (most - 1, "<P a#=\"1\"/>"), false },
        { "a tag and an attribute of one name count once", document (most - 2, "<t#/><P t#=\"1\"/>"), true },
        { "names met again are free", juce::String ("<R>") + juce::String::repeatedString ("<PARAM id=\"a\" value=\"1\"/>", 100000) + "</R>", true },
        { "names cut from a crowded element are free", "<R><E" + numbered (" a#=\"1\"", 80000) + "/></R>", true },
    };
    for (const auto& c : cases)
    {
        const auto result = screen (c.text);
        EXPECT_EQ (result.wasOk(), c.accepted) << c.label << ": " << result.getErrorMessage();
        if (! c.accepted)
        {
            // Checked apart from the verdict, since a row refused for its size or its form would
            // satisfy the comparison above as well.
            EXPECT_TRUE (result.getErrorMessage().contains ("too many distinct names")) << c.label;
        }
    }
}

// An element with more attributes than any we write is cut down to the cap before JUCE parses it
// (its parser interns every new name in a sorted global pool): the names the caller asks for go
// first, then the others in document order while room is left; the rest of the document is intact.
TEST (XmlDocumentReaderTest, AnElementPastTheAttributeCapKeepsTheNamesAskedForFirst)
{
    const auto cap = XmlDocumentReader::maxAttributesPerElement;
    // The third argument is a count and not an end: names ("x", 2, 3) gives x2, x3 and x4.
    const auto names = [] (const juce::String& stem, int from, int count)
    {
        juce::StringArray list;
        for (int i = from; i < from + count; ++i)
            list.add (stem + juce::String (i));
        return list;
    };
    const auto joined = [] (std::initializer_list<juce::StringArray> parts)
    {
        juce::StringArray list;
        for (const auto& part : parts)
            list.addArray (part);
        return list;
    };
    // Plays the caller that wants the names beginning with k. The empty check has to come first,
    // because front() on an empty string_view is undefined.
    const XmlDocumentReader::NameFilter wantsK = [] (std::string_view name)
    { return ! name.empty() && name.front() == 'k'; };

    struct Case
    {
        const char* label;
        juce::StringArray attributes;
        bool filtered;
        juce::StringArray kept;
        // Written between attributes but not before the first one, so an empty separator still
        // leaves the tag name E standing apart.
        const char* separator = " ";
    };
    // In the second row the three k names claim their places first, which leaves cap - 3 for the x
    // names. Of these, cap / 2 stand before k1, so cap - 3 - cap / 2 follow it, and k2 survives
    // although it is written last. In the row with repeated k, the wanted names fill the cap by
    // themselves and x0 to x2 get no place.
    const Case cases[] = {
        { "at the cap nothing goes", names ("x", 0, cap), true, names ("x", 0, cap) },
        { "wanted names anywhere, others while room is left",
          joined ({ { "k0" }, names ("x", 0, cap / 2), { "k1" }, names ("x", cap / 2, cap), { "k2" } }),
          true,
          joined ({ { "k0" }, names ("x", 0, cap / 2), { "k1" }, names ("x", cap / 2, cap - 3 - cap / 2), { "k2" } }) },
        { "without a filter the first ones", names ("x", 0, cap + 10), false, names ("x", 0, cap) },
        { "a wanted name repeated is capped too", joined ({ juce::StringArray::fromTokens (juce::String::repeatedString ("k ", cap + 5), false), names ("x", 0, 3) }), true, juce::StringArray::fromTokens (juce::String::repeatedString ("k ", cap), false) },
        // Nothing stands between the attributes: the dropped first one must not join the tag's name
        // to the next one.
        { "a dropped attribute without space around it", joined ({ { "x" }, names ("k", 0, cap) }), true, names ("k", 0, cap), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto attributes = c.attributes;
        // Splitting a text that ends in a space yields an empty last token, which would be written
        // as an attribute without a name. The expected list is built the same way and needs the
        // same treatment.
        attributes.removeEmptyStrings();
        juce::String text ("<Root><E");
        for (int i = 0; i < attributes.size(); ++i)
            text << (i == 0 ? " " : c.separator) << attributes[i] << "=\"" << i << "\"";
        // The text, the child and the sibling behind the crowded start tag show whether the cut
        // stops where that tag ends.
        text << ">t<Child a=\"1\"/></E><F b=\"2\"/></Root>";
        const auto utf8 = text.toStdString();

        EXPECT_TRUE (XmlDocumentReader::screen (utf8.data(), utf8.size()).wasOk()) << "a crowded element is cut, not refused";
        // A default-constructed NameFilter is empty and stands for a caller without preferences.
        const auto outcome = XmlDocumentReader::parse (utf8.data(), utf8.size(), c.filtered ? wantsK : XmlDocumentReader::NameFilter());
        ASSERT_NE (outcome.document, nullptr) << outcome.result.getErrorMessage();
        const auto* e = outcome.document->getChildByName ("E");
        ASSERT_NE (e, nullptr);

        auto kept = c.kept;
        kept.removeEmptyStrings();
        juce::StringArray read;
        // Each kept attribute still has its own value, its position in the written list.
        for (int i = 0, written = -1; i < e->getNumAttributes(); ++i)
        {
            read.add (e->getAttributeName (i));
            // The search resumes after the previous match because names may repeat: two k
            // attributes give 0 and then 1, where a search from the start would give 0 twice. This
            // relies on kept attributes staying in written order; a name out of order gives -1,
            // which matches none of the values.
            written = attributes.indexOf (read[i], false, written + 1);
            EXPECT_EQ (e->getAttributeValue (i), juce::String (written)) << read[i];
        }
        // Compared separately so that a wrong count is reported as two numbers; the list in the
        // next message is cut to 200 characters.
        EXPECT_EQ (read.size(), kept.size());
        EXPECT_TRUE (read == kept) << "kept " << read.joinIntoString (" ").substring (0, 200);
        EXPECT_EQ (e->getAllSubText(), "t");
        ASSERT_NE (e->getChildByName ("Child"), nullptr);
        EXPECT_EQ (e->getChildByName ("Child")->getStringAttribute ("a"), "1");
        ASSERT_NE (outcome.document->getChildByName ("F"), nullptr);
        EXPECT_EQ (outcome.document->getChildByName ("F")->getStringAttribute ("b"), "2");
    }
}

TEST (XmlDocumentReaderTest, ReadsTheBinaryWrapperUpToItsZeroByte)
{
    const auto block = zu::test::wrapText ("<Parameters><A/></Parameters>");
    auto outcome = XmlDocumentReader::readBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (outcome.document, nullptr) << outcome.result.getErrorMessage();
    EXPECT_TRUE (outcome.document->hasTagName ("Parameters"));

    // A length that counts the zero byte and what follows it, as some writers do: the text ends there.
    juce::MemoryBlock padded (block);
    // The block already ends with the text's zero byte, so these eight characters land behind it.
    padded.append ("<?junk?>", 8);
    // The second 32-bit word of the header is the text length in little-endian order. The whole
    // size less the 8 header bytes covers the text, its zero byte and the 8 characters just added.
    static_cast<uint32_t*> (padded.getData())[1] = juce::ByteOrder::swapIfBigEndian ((uint32_t) padded.getSize() - 8);
    EXPECT_NE (XmlDocumentReader::readBinary (padded.getData(), (int) padded.getSize()).document, nullptr);

    const auto crafted = zu::test::wrapText ("<Parameters><?p?>x</Parameters>");
    // Eight header bytes, 31 characters of text and the zero byte make 40.
    EXPECT_EQ (crafted.getSize(), 40u);
    outcome = XmlDocumentReader::readBinary (crafted.getData(), (int) crafted.getSize());
    EXPECT_EQ (outcome.document, nullptr);
    EXPECT_TRUE (outcome.result.getErrorMessage().contains ("processing instruction"));

    // Four bytes of signature, four of length and one of text make nine. Each line spoils one
    // thing: the last signature character, the length (0x80000000, negative as a signed int), the
    // text byte (0xff cannot occur in UTF-8), and a tag that breaks off after P.
    EXPECT_TRUE (XmlDocumentReader::readBinary ("VC2?\1\0\0\0<", 9).result.getErrorMessage().contains ("not a binary XML block"));
    EXPECT_TRUE (XmlDocumentReader::readBinary ("VC2!\0\0\0\x80<", 9).result.getErrorMessage().contains ("bad length"));
    EXPECT_TRUE (XmlDocumentReader::readBinary ("VC2!\1\0\0\0\xff", 9).result.getErrorMessage().contains ("UTF-8"));
    EXPECT_TRUE (XmlDocumentReader::readBinary ("VC2!\2\0\0\0<P", 10).result.getErrorMessage().contains ("unterminated"));
}

TEST (XmlDocumentReaderTest, EveryStateAndPresetWeWriteIsAccepted)
{
    zu::test::PreparedProcessor p;
    auto& modulation = p.processor.modulationManager;
    for (int i = 0; i < 6; ++i)
    {
        modulation.setSettings ("compThreshold", zu::test::lfoSettings (i));
        // Angle brackets, an ampersand, quotes and a two-byte UTF-8 character make sure that the
        // writer's escaping and encoding get through the screen.
        p.processor.effectChain.graphicEq1.setSeedsFromString ("seeds <&> \"" + juce::String (i) + "\" \xc3\xa9");
        p.processor.slotManager.storeSlot (i);
    }
    p.processor.lastPresetDirectory.set (juce::CharPointer_UTF8 ("/tmp/pr\xc3\xa9sets & <more>"));
    p.processor.randomizableStates["compRatio"] = false;
    p.processor.parameterRandomizableStates["inputGain"] = false;

    int most = 0;
    // Tags and attributes share one set, as they do in the reader's bound on distinct names.
    std::set<juce::String> names;
    for (const auto& block : { p.save(), p.savePreset() })
    {
        const auto outcome = XmlDocumentReader::readBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (outcome.document, nullptr) << outcome.result.getErrorMessage();
        // Passing false makes the order of attributes count as well as their values.
        EXPECT_TRUE (outcome.document->isEquivalentTo (zu::test::unwrap (block).get(), false));

        // A list of pending elements takes the place of recursion. The order of visits does not
        // matter, as the walk gathers just a maximum and a set. The pointers belong to
        // outcome.document and end with this round of the loop.
        std::vector<const juce::XmlElement*> pending { outcome.document.get() };
        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();
            most = std::max (most, element->getNumAttributes());
            names.insert (element->getTagName());
            for (int i = 0; i < element->getNumAttributes(); ++i)
                names.insert (element->getAttributeName (i));
            for (const auto* child : element->getChildIterator())
                pending.push_back (child);
        }
    }
    // Far from the cap past which an element is cut down (a slot holds one attribute per parameter)
    // and from the bound on distinct names.
    EXPECT_GT (most, 500);
    // The lower limit just checked gives the upper ones their meaning: a walk that met no large
    // element would pass them and prove nothing. With more than 500 attributes on one element, the
    // factor of three demands a cap above 1500.
    EXPECT_LT (most * 3, XmlDocumentReader::maxAttributesPerElement);
    EXPECT_LT (names.size(), 1000u);
}
} // namespace
