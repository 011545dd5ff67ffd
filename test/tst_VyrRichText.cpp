/*
 * Checks, row by row, how rich text becomes plain text: tags are dropped, breaks turn into
 * newlines, character references are decoded, and whatever cannot be interpreted stays as written.
 */
#include <QtTest>

#include "VyrRichText.h"

class TestVyrRichText : public QObject
{
    Q_OBJECT

private slots:
    void toPlainText_data();
    void toPlainText();
};

void TestVyrRichText::toPlainText_data()
{
    QTest::addColumn<QString>("rich");
    QTest::addColumn<QString>("plain");

    QTest::newRow("plain stays")        << "Takeoff"                               << "Takeoff";
    // Decoded angle brackets must survive as text, so they may not be taken for a tag after
    // decoding.
    QTest::newRow("escaped characters") << "a &lt;b&gt; &amp; &quot;c&quot; &#39;d&#39;" << "a <b> & \"c\" 'd'";
    QTest::newRow("numeric references") << "&#60;&#x3E;&#X41;"                      << "<>A";
    QTest::newRow("tags dropped")       << "Plain <a href=\"http://x\">docs</a>"   << "Plain docs";
    QTest::newRow("line breaks")        << "one<br/>two<BR>three<br />"            << "one\ntwo\nthree";
    QTest::newRow("event description")  << "Takeoff<br/><small><small>line &lt;two&gt;</small></small>"
                                        << "Takeoff\nline <two>";
    // A paragraph end separates the two texts but leaves no newline at the end of the result.
    QTest::newRow("paragraph end")      << "<p>one</p><p>two</p>"                  << "one\ntwo";
    QTest::newRow("unknown reference")  << "&bogus; &; &toolongentityname;"        << "&bogus; &; &toolongentityname;";
    QTest::newRow("open bracket")       << "a < b"                                 << "a < b";
    // None of these is a usable character: a lone surrogate, zero, and 1114112, which is one past
    // the highest code point 0x10FFFF.
    QTest::newRow("bad code point")     << "&#xD800;&#0;&#1114112;"                << "&#xD800;&#0;&#1114112;";
}

void TestVyrRichText::toPlainText()
{
    QFETCH(QString, rich);
    QFETCH(QString, plain);
    QCOMPARE(VyrRichText::toPlainText(rich), plain);
}

QTEST_GUILESS_MAIN(TestVyrRichText)
#include "tst_VyrRichText.moc"
