// Qt's loop drives the owner's: serving goes on while a modal dialog is open, and no handler of
// the owner's loop ever runs inside another one, even when a handler spins a nested Qt loop.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "GuiHarness.h"

using guitest::GuiHarness;

namespace {

QByteArray bigFile(int bytes) {
    QByteArray data(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        data[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
    return data;
}

}  // namespace

class LoopBridgeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transferCompletesWhileAModalQuestionIsOpen() {
        GuiHarness h;
        const std::string home = h.addAccount("alice", "secret");
        const QByteArray content = bigFile(8 << 20);
        h.dir.write("alice/big.bin", content.toStdString());
        const int port = h.goOnline();
        h.window.show();

        const QString target = QString::fromStdString(h.dir.file("copy.bin"));
        auto client =
            h.startClient({"get", QString::number(port), "alice", "secret", "big.bin", target});
        // The question runs a nested loop until answered; the answer comes once the client
        // has finished (or after a minute, which fails the test).
        bool finishedWhileOpen = false;
        QTimer answer;
        QElapsedTimer waited;
        waited.start();
        connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (client->state() == QProcess::NotRunning)
                finishedWhileOpen = true;
            else if (waited.elapsed() < 60000)
                return;
            box->button(QMessageBox::No)->click();
        });
        answer.start(20);
        const bool enforced = h.owner->setEnforceAccounts(false);  // asks, modally
        answer.stop();

        QVERIFY(enforced);  // "No" keeps accounts enforced
        QVERIFY(finishedWhileOpen);
        QCOMPARE(client->exitCode(), 0);
        QCOMPARE(client->readAllStandardOutput().trimmed(), QByteArray("done"));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.readAll() == content);
    }

    void insideAHandlerQuestionsTakeTheirSafeAnswerAndMessagesDoNotWait() {
        GuiHarness h;
        h.addAccount("bob", "pw");
        h.dir.write("bob/file.txt", "hello");
        const int port = h.goOnline();
        h.window.show();

        bool answered = false, inTurn = false;
        h.loop.addTimer(0, [&] {
            inTurn = h.bridge.inTurn();
            answered = h.window.confirm("Really?", true);
            h.window.message("A message from inside a handler");
        });
        QTRY_VERIFY(inTurn);
        QVERIFY(answered);
        auto* box = h.window.findChild<QMessageBox*>("messageBox");
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QString("A message from inside a handler"));

        // The box stays open; clients are served meanwhile.
        const QString target = QString::fromStdString(h.dir.file("got.txt"));
        auto client =
            h.startClient({"get", QString::number(port), "bob", "pw", "file.txt", target});
        QVERIFY(client->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(client->state() == QProcess::NotRunning, 30000);
        QCOMPARE(client->readAllStandardOutput().trimmed(), QByteArray("done"));
        QVERIFY(box->isVisible());
        QCOMPARE(QString::fromStdString(h.dir.read("got.txt")), QString("hello"));
    }

    void aNestedQtLoopInsideAHandlerRunsNoOtherHandler() {
        GuiHarness h;
        int depth = 0, maxDepth = 0, runs = 0;
        const auto handler = [&](std::function<void()> inside) {
            ++depth;
            ++runs;
            maxDepth = std::max(maxDepth, depth);
            if (inside)
                inside();
            --depth;
        };
        // The first handler spins a nested Qt loop (as a dialog would) while other work of
        // the owner's loop is due: a timer and a deferred step.
        h.loop.addTimer(0, [&] {
            handler([&] {
                h.loop.addTimer(0, [&] { handler(nullptr); });
                h.loop.defer([&] { handler(nullptr); });
                h.bridge.pump();  // a direct call is refused as well
                QEventLoop nested;
                QTimer::singleShot(200, &nested, &QEventLoop::quit);
                nested.exec();
                QCOMPARE(runs, 1);
            });
        });
        QTRY_COMPARE(runs, 3);
        QCOMPARE(maxDepth, 1);
        // Work added from Qt's side afterwards still wakes the owner's loop.
        bool later = false;
        h.loop.addTimer(30, [&] { later = true; });
        QTRY_VERIFY(later);
    }
};

QTEST_MAIN(LoopBridgeTest)
#include "bridge_test.moc"
