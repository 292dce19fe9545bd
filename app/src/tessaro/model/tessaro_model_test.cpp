/*
 * Unit tests of the model helpers: a model is initialized and disposed once, asValidator binds a
 * context widget to a validator, FormFieldController emits changed() only when its value differs
 * (lists excepted), and UserChoices and fillRead keep a value the user set against a value read
 * later.
 */
#include "tessaro/model/tessaro_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Counts calls to the two lifecycle hooks so the tests can check how often the model runs them.
struct CountingModel : TessaroModel
{
    int initCalls = 0;
    int disposeCalls = 0;
    void initState(QWidget *) override { ++initCalls; }
    void dispose() override { ++disposeCalls; }
};
} // namespace

class TessaroModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initRunsOnce()
    {
        // createModel hands back a model that is already initialized, so the extra init below must
        // not run initState a second time.
        auto model = createModel(nullptr, [] { return std::make_unique<CountingModel>(); });
        QVERIFY(model->isInitialized());
        model->init(nullptr);
        QCOMPARE(model->initCalls, 1);
        // The one maybeDispose call here must reach dispose exactly once.
        model->maybeDispose();
        QCOMPARE(model->disposeCalls, 1);
    }

    void asValidatorPassesContextAndText()
    {
        // An empty ModelValidator gives an empty FieldValidator, which converts to false.
        QVERIFY(!asValidator(ModelValidator{}, nullptr));
        QWidget page;
        QWidget *seen = nullptr;
        const ModelValidator required = [&](QWidget *ctx, const QString &text) -> std::optional<QString> {
            seen = ctx;
            return text.isEmpty() ? std::optional<QString>(u"Field is required"_s) : std::nullopt;
        };
        const FieldValidator v = asValidator(required, &page);
        QCOMPARE(v(QString()), std::optional<QString>(u"Field is required"_s));
        QCOMPARE(v(u" "_s), std::nullopt); // not trimmed
        // The context widget given to asValidator reaches the wrapped validator unchanged.
        QCOMPARE(seen, &page);
    }

    void controllerNotifiesOnlyOnChange()
    {
        // Counts below: 5 to 5 emits nothing, 5 to 6 emits (1), 6 to empty emits (2), empty to
        // empty emits nothing; so no value differs from a value, but two empties are equal.
        FormFieldController<int> c(5);
        QSignalSpy spy(&c, &FormFieldControllerBase::changed);
        QCOMPARE(c.value(), std::optional<int>(5));
        c.setValue(5);
        QCOMPARE(spy.count(), 0);
        c.setValue(6);
        QCOMPARE(spy.count(), 1);
        c.setValue(std::nullopt);
        QCOMPARE(spy.count(), 2);
        c.setValue(std::nullopt);
        QCOMPARE(spy.count(), 2);

        // Strings compare by content: the same text emits nothing, a new text emits once.
        FormFieldController<QString> text(u"pl"_s);
        QSignalSpy textSpy(&text, &FormFieldControllerBase::changed);
        text.setValue(u"pl"_s);
        text.setValue(u"en"_s);
        QCOMPARE(textSpy.count(), 1);
    }

    void listControllerAlwaysNotifies()
    {
        FormFieldController<QStringList> c(QStringList{u"a"_s});
        QSignalSpy spy(&c, &FormFieldControllerBase::changed);
        // An equal list still emits changed(), unlike the int and QString controllers above.
        c.setValue(QStringList{u"a"_s});
        QCOMPARE(spy.count(), 1);
    }

    // A value the user set is kept against a read's; an echo of the value it
    // holds is no choice, and values the user never set take the read's.
    void userChoicesKeepWhatTheUserSet()
    {
        struct Values
        {
            bool active = true;
            bool favourite = false;
            std::optional<bool> groupActive;
        } v;
        UserChoices choices;
        choices.set(v.favourite, false);  // the widget echoing the model back
        QVERIFY(!choices.isSet(&v.favourite));
        choices.set(v.active, false);
        choices.set(v.groupActive, true);
        // fill returns false and leaves a field the user set alone; it returns true after writing
        // the read's value into a field the user did not set.
        QVERIFY(!choices.fill(v.active, true));
        QVERIFY(!choices.fill(v.groupActive, false));
        QVERIFY(choices.fill(v.favourite, true));
        QCOMPARE(v.active, false);
        QCOMPARE(v.groupActive, std::optional<bool>(true));
        QCOMPARE(v.favourite, true);
        // Switched back to what the read will bring: still the user's.
        choices.set(v.active, true);
        QVERIFY(!choices.fill(v.active, false));
        QCOMPARE(v.active, true);
    }

    void controllerKeepsTheUsersChoice()
    {
        FormFieldController<qint64> c;
        QSignalSpy spy(&c, &FormFieldControllerBase::changed);
        c.setValue(1);  // code: no choice
        QVERIFY(c.fillRead(2));
        c.setByUser(3);
        QVERIFY(!c.fillRead(4));
        c.setValue(5);  // code after the choice: the choice stands
        QVERIFY(c.userSet());
        QVERIFY(!c.fillRead(6));
        QCOMPARE(c.value(), std::optional<qint64>(5));
        // Four signals: setValue(1), fillRead(2), setByUser(3) and setValue(5) each change the
        // value; the refused fillRead(4) and fillRead(6) change nothing.
        QCOMPARE(spy.count(), 4);
    }
};

QTEST_MAIN(TessaroModelTest)
#include "tessaro_model_test.moc"
