#include "StateTestSupport.h"
#include "core/XmlDocumentReader.h"

using zu::core::XmlDocumentReader;
using zu::test::nested;

namespace
{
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
            EXPECT_TRUE (result.wasOk()) << c.text << ": " << result.getErrorMessage();
            EXPECT_NE (XmlDocumentReader::parse (c.text, std::strlen (c.text)).document, nullptr) << c.text;
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.text << ": " << result.getErrorMessage();
        }
    }
}

TEST (XmlDocumentReaderTest, NestingAndSizeAreBounded)
{
    const auto depth = XmlDocumentReader::maxDepth;
    EXPECT_TRUE (screen (nested ("A", depth)).wasOk());
    EXPECT_TRUE (screen (nested ("A", depth - 1, "<B/>")).wasOk()) << "an empty element adds no level";
    EXPECT_TRUE (screen (nested ("A", depth + 1)).getErrorMessage().contains ("nested too deeply"));
    EXPECT_TRUE (screen (nested ("A", 25000)).getErrorMessage().contains ("nested too deeply"));
    EXPECT_TRUE (screen (juce::String::repeatedString ("<A>", 60000)).getErrorMessage().contains ("nested too deeply"));

    std::string large ("<Parameters a=\"");
    large.append (XmlDocumentReader::maxTextBytes, 'x');
    large.append ("\"/>");
    EXPECT_TRUE (XmlDocumentReader::screen (large.data(), large.size()).getErrorMessage().contains ("larger than"));
}

TEST (XmlDocumentReaderTest, ReadsTheBinaryWrapperUpToItsZeroByte)
{
    const auto block = zu::test::wrapText ("<Parameters><A/></Parameters>");
    auto outcome = XmlDocumentReader::readBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (outcome.document, nullptr) << outcome.result.getErrorMessage();
    EXPECT_TRUE (outcome.document->hasTagName ("Parameters"));

    // A length that counts the zero byte and what follows it, as some writers do: the text ends there.
    juce::MemoryBlock padded (block);
    padded.append ("<?junk?>", 8);
    static_cast<uint32_t*> (padded.getData())[1] = juce::ByteOrder::swapIfBigEndian ((uint32_t) padded.getSize() - 8);
    EXPECT_NE (XmlDocumentReader::readBinary (padded.getData(), (int) padded.getSize()).document, nullptr);

    const auto crafted = zu::test::wrapText ("<Parameters><?p?>x</Parameters>");
    EXPECT_EQ (crafted.getSize(), 40u);
    outcome = XmlDocumentReader::readBinary (crafted.getData(), (int) crafted.getSize());
    EXPECT_EQ (outcome.document, nullptr);
    EXPECT_TRUE (outcome.result.getErrorMessage().contains ("processing instruction"));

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
        p.processor.effectChain.graphicEq1.setSeedsFromString ("seeds <&> \"" + juce::String (i) + "\" \xc3\xa9");
        p.processor.slotManager.storeSlot (i);
    }
    p.processor.lastPresetDirectory.set (juce::CharPointer_UTF8 ("/tmp/pr\xc3\xa9sets & <more>"));
    p.processor.randomizableStates["compRatio"] = false;
    p.processor.parameterRandomizableStates["inputGain"] = false;

    for (const auto& block : { p.save(), p.savePreset() })
    {
        const auto outcome = XmlDocumentReader::readBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (outcome.document, nullptr) << outcome.result.getErrorMessage();
        EXPECT_TRUE (outcome.document->isEquivalentTo (zu::test::unwrap (block).get(), false));
    }
}
} // namespace
