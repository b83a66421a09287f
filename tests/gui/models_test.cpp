// The window's models (checked with QAbstractItemModelTester), the plain-text rule for client
// text, and the status-bar column templates.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "gui/PlainText.h"
#include "gui/StatusColumns.h"
#include "gui/models/LevelTreeModel.h"
#include "gui/models/RowsModel.h"

using gui::LevelTreeModel;
using gui::ModelRow;
using gui::RowsModel;

// Model tests run without a window; a QAbstractItemModelTester attached to each model turns any
// inconsistent signal or index into a test failure.
class ModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsModelMovesOnlyTheRowsThatCameOrWent() {
        RowsModel model({"Title", "Description", "Date"});
        // The tester stays attached for the whole slot, so every later setRows or setLines is
        // checked as well.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Each row is a key, its cell texts and a bold flag; true makes column 0 bold, false
        // leaves the font role empty.
        model.setRows({{"a", {"A", "first", "Today 10:00:00"}, true},
                       {"b", {"B", "second", "Today 11:00:00"}, false}});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("first"));
        QVERIFY(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model.data(model.index(1, 0), Qt::FontRole).isValid());
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Date"));

        // The spies are attached after the first fill, so their counts cover only the updates that
        // follow.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Same items, one changed: only that row is redrawn.
        model.setRows({{"a", {"A", "first", "Today 10:00:00"}, false},
                       {"b", {"B", "second", "Today 11:00:00"}, false}});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes[0][0].toModelIndex().row(), 0);
        // Rows gone from anywhere and new ones at the end: removed and inserted, no reset.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // c, d and e follow a and b unchanged, so they arrive as one insertion at the end.
        model.setRows({{"a", {"A", "first", "Today 10:00:00"}, false},
                       {"b", {"B", "second", "Today 11:00:00"}, false},
                       {"c", {"C", "third", "x"}, false},
                       {"d", {"D", "fourth", "x"}, false},
                       {"e", {"E", "fifth", "x"}, false}});
        // From a,b,c,d,e to b,e,f: rows 2 to 3 (c, d) go first, then row 0 (a), so the earlier
        // row's index is still valid when it is removed; f is then appended.
        model.setRows({{"b", {"B", "second", "x"}, false},
                       {"e", {"E", "fifth", "x"}, false},
                       {"f", {"F", "sixth", "x"}, false}});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 2);  // c..d, then a
        QCOMPARE(removed[0][1].toInt(), 2);
        QCOMPARE(removed[0][2].toInt(), 3);
        QCOMPARE(removed[1][1].toInt(), 0);
        QCOMPARE(inserted.count(), 2);  // c, d, e; then f
        QCOMPARE(model.rowOfKey("b"), 0);
        QCOMPARE(model.rowOfKey("f"), 2);
        QCOMPARE(model.rowOfKey("a"), -1);
        // Row b's date changed from its earlier text to "x" and is updated in place.
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("x"));
        // The same keys in another order: one reset.
        model.setRows({{"e", {"E"}, false}, {"b", {"B"}, false}});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowOfKey("e"), 0);
        // An empty list leaves no rows, and data at a row that no longer exists is invalid rather
        // than stale.
        model.setRows({});
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0, 0)).isValid());
    }

    // A LevelTreeModel is built from (depth, text) lines: each line becomes a child of the nearest
    // earlier line one level up.
    void levelTreeHasTheStatisticsShape() {
        LevelTreeModel model("Statistics");
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Three top-level items; "Last connect" holds an account with two children, and so does
        // "Last kick", while "Last ban" holds one with only one.
        const std::vector<LevelTreeModel::Line> lines{
            {0, "Last connect"}, {1, "bob"}, {2, "10.0.0.5"}, {2, "Today 09:15:00"},
            {0, "Last kick"},    {1, "NA"},  {2, "NA"},       {2, "NA"},
            {0, "Last ban"},     {1, "NA"},  {2, "NA"},
        };
        model.setLines(lines);
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex connect = model.index(0, 0);
        QCOMPARE(model.data(connect).toString(), QString("Last connect"));
        QCOMPARE(model.rowCount(connect), 1);
        const QModelIndex account = model.index(0, 0, connect);
        QCOMPARE(model.data(account).toString(), QString("bob"));
        QCOMPARE(model.rowCount(account), 2);
        // Child 1 of the account is the second depth-2 line, the time, after the address at child
        // 0.
        QCOMPARE(model.data(model.index(1, 0, account)).toString(), QString("Today 09:15:00"));
        QCOMPARE(model.parent(model.index(1, 0, account)), account);
        // "Last ban" (row 2) has one child, its "NA" account.
        QCOMPARE(model.rowCount(model.index(2, 0)), 1);

        // Only a text changed: the tree keeps its shape (expanded nodes stay open).
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Index 5 is the account under "Last kick"; only that text changes, so one dataChanged and
        // no reset keep expanded nodes open.
        auto changed = lines;
        changed[5].second = "alice";
        model.setLines(changed);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        // model.index(1, 0) is "Last kick"; its first child now reads "alice".
        QCOMPARE(model.data(model.index(0, 0, model.index(1, 0))).toString(), QString("alice"));
    }

    void levelTreeAcceptsDepthsThatSkipALevel() {
        LevelTreeModel model("x");
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Depth 2 with no parent becomes top-level, depth 3 under "top" becomes top's child though
        // it skips a level, and -1 is top-level: three top items, one child under "top".
        model.setLines({{2, "orphan"}, {0, "top"}, {3, "deep"}, {-1, "negative"}});
        QCOMPARE(model.rowCount(), 3);  // orphan, top, negative
        QCOMPARE(model.rowCount(model.index(1, 0)), 1);
        model.setLines({});
        QCOMPARE(model.rowCount(), 0);
    }

    void clientTextIsShownAsPlainText_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("shown");
        // Markup characters are kept as literal text, not interpreted.
        QTest::newRow("markup stays text")
            << QByteArray("<b>bob</b><img src=x>") << QString("<b>bob</b><img src=x>");
        // CR, LF and tab become visible backslash escapes, so client text can never start a new
        // line in a view.
        QTest::newRow("line breaks") << QByteArray("a\r\nb\tc") << QString("a\\r\\nb\\tc");
        QTest::newRow("C0 and C1 controls") << QByteArray(
                                                   "a\x01"
                                                   "b\xc2\x85"
                                                   "c")
                                            << QString("a\\x01b\\u0085c");
        // U+202E, which would reverse the text after it, is shown as an escape, so the visible
        // file name is not disguised.
        QTest::newRow("right-to-left override")
            << QByteArray("evil\xe2\x80\xaetxt.exe") << QString("evil\\u202Etxt.exe");
        QTest::newRow("isolates and marks") << QByteArray("\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f")
                                            << QString("\\u2066x\\u2069\\u200F");
        // A byte that is not valid UTF-8 is shown as its hex escape; the split keeps \xff from
        // running into "b".
        QTest::newRow("invalid UTF-8") << QByteArray(
                                              "a\xff"
                                              "b")
                                       << QString("a\\xFFb");
        // Valid multi-byte UTF-8 is decoded and shown as the letter itself.
        QTest::newRow("accented letters") << QByteArray("J\xc3\xbcrgen") << QString("Jürgen");
    }
    void clientTextIsShownAsPlainText() {
        QFETCH(QByteArray, input);
        QFETCH(QString, shown);
        QCOMPARE(gui::plainText(input.toStdString()), shown);
    }

    // Text longer than kMaxShownChars is cut to that many characters plus one ellipsis (U+2026);
    // text of exactly kMaxShownChars is kept whole.
    void longTextIsCut() {
        const std::string name(10000, 'n');
        const QString shown = gui::plainText(name);
        QCOMPARE(shown.size(), gui::kMaxShownChars + 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QCOMPARE(gui::plainText(std::string(gui::kMaxShownChars, 'n')).size(), gui::kMaxShownChars);
        // Keys keep every byte, whatever the text.
        const std::string bytes("a\xff\x00z", 4);
        QCOMPARE(gui::keyBytes(gui::byteKey(bytes)), bytes);
    }

    void columnTemplatesAreFilled_data() {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("filled");
        // Markers match in any letter case, and text outside the markers is copied unchanged.
        QTest::newRow("any letter case") << "Users: none yet %USERS ONLINE%"
                                         << "Users: none yet Users: 2";
        QTest::newRow("every occurrence") << "%users online%/%Users Online%"
                                          << "Users: 2/Users: 2";
        // %Server info% becomes "Server: host:port"; host here itself looks like a marker and must
        // come out verbatim.
        QTest::newRow("all five") << "%TNBY uptime% %Server info% %Server upload% %Win uptime%"
                                  << "TNBY: 1D 1H 1M 1S Server: %users online%:2121 "
                                     "Upload: 1.5 OS: 0D 0H 0M 59S";
        QTest::newRow("empty") << ""
                               << "";
        // An unknown marker and a % with no closing % are left as written.
        QTest::newRow("unknown and unfinished") << "%nope% %users online"
                                                << "%nope% %users online";
    }
    void columnTemplatesAreFilled() {
        QFETCH(QString, templ);
        QFETCH(QString, filled);
        gui::StatusValues v;
        // ((25 * 3600) + 61) s = 90061 s = 1 day, 1 hour, 1 minute, 1 second; the extra 999 ms is
        // dropped, giving "1D 1H 1M 1S".
        v.serverUptimeMs = ((24 + 1) * 3600 + 61) * 1000LL + 999;
        v.host = "%users online%";  // a value is never read as a template again
        v.port = "2121";
        v.totalSpeed = 1.5;
        v.sessions = 2;
        // 59999 ms shows as 59S: partial seconds are truncated, not rounded.
        v.osUptimeMs = 59999;
        QCOMPARE(QString::fromStdString(gui::fillColumn(templ.toStdString(), v)), filled);
    }

    void uptimeTexts() {
        // Zero and negative durations both show as all zeros.
        QCOMPARE(gui::uptimeText(0), std::string("0D 0H 0M 0S"));
        QCOMPARE(gui::uptimeText(-5), std::string("0D 0H 0M 0S"));
        // 2 days, 15 minutes and 7 seconds in ms; the zero hours are still written.
        QCOMPARE(gui::uptimeText((2 * 86400 + 15 * 60 + 7) * 1000LL), std::string("2D 0H 15M 7S"));
        // Days past 49.7 keep counting.
        QCOMPARE(gui::uptimeText(50LL * 86400 * 1000), std::string("50D 0H 0M 0S"));
        QVERIFY(gui::osUptimeMs() > 0);
        gui::StatusValues zero;
        // Default-constructed StatusValues give a total speed written as "0".
        QCOMPARE(gui::fillColumn("%server upload%", zero), std::string("Upload: 0"));
    }
};

// QTEST_MAIN creates the QApplication the models' fonts need and runs the slots in order.
QTEST_MAIN(ModelsTest)
#include "models_test.moc"
