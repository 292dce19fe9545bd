#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Base of every page model. A page's state makes its model once with createModel()
// and keeps it for the life of the page; the model owns the page's controllers and
// validators. initState() runs exactly once, on the first init.
class TessaroModel
{
public:
    virtual ~TessaroModel() = default;

    bool isInitialized() const { return m_initialized; }
    // Runs initState() on the first call only; keeps neither the page nor the context.
    void init(QWidget *context);
    // Releases what the model owns (calls dispose() without further test).
    void maybeDispose() { dispose(); }

    virtual void initState(QWidget *context) = 0;
    virtual void dispose() {}

private:
    bool m_initialized = false;
};

// Makes a model with builder(), runs its initState once and hands it to the page.
template <typename Builder>
auto createModel(QWidget *context, Builder &&builder)
{
    auto model = std::forward<Builder>(builder)();
    model->init(context);
    return model;
}

// A model's validator: (context, text) -> error message, or nothing when valid.
using ModelValidator = std::function<std::optional<QString>(QWidget *context, const QString &text)>;
// A form field's validator: (text) -> error message, or nothing when valid.
using FieldValidator = std::function<std::optional<QString>(const QString &text)>;

// A field validator that asks the model's validator with the given context; an
// empty validator stays empty (the field then has no validation).
FieldValidator asValidator(const ModelValidator &validator, QWidget *context);

// The signal half of FormFieldController (templates cannot declare signals).
class FormFieldControllerBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The value changed; read it from the controller.
    void changed();
};

namespace tessaro_detail {
template <typename T> struct IsList : std::false_type {};
template <typename T> struct IsList<QList<T>> : std::true_type {};
} // namespace tessaro_detail

// Holds the value of a drop-down (a row id or a text) or of a chip group (a list of
// labels) and tells its listeners when a different value is set. Scalars and texts
// compare by value; a list counts as new at every set (the chip group always hands
// over a fresh copy, and its listeners must hear about it).
template <typename T>
class FormFieldController : public FormFieldControllerBase
{
public:
    explicit FormFieldController(std::optional<T> initialValue = std::nullopt, QObject *parent = nullptr)
        : FormFieldControllerBase(parent), m_value(std::move(initialValue))
    {
    }

    const std::optional<T> &value() const { return m_value; }
    // Sets the value, by code: it neither is nor clears the user's choice.
    void setValue(std::optional<T> value)
    {
        if constexpr (!tessaro_detail::IsList<T>::value) {
            if (value == m_value)
                return;
        }
        m_value = std::move(value);
        Q_EMIT changed();
    }

    // The user's choice (a pick in a drop-down, a click on a chip): from then on
    // a read's value no longer replaces it (fillRead).
    void setByUser(std::optional<T> value)
    {
        m_userSet = true;
        setValue(std::move(value));
    }
    bool userSet() const { return m_userSet; }
    // A value a read brought, taken unless the user has chosen one first: the
    // user's choice stays, and a Save that waited for the read stores it. Whether
    // it was taken.
    bool fillRead(std::optional<T> value)
    {
        if (m_userSet)
            return false;
        setValue(std::move(value));
        return true;
    }

private:
    std::optional<T> m_value;
    bool m_userSet = false;
};

// Which of a model's plain values (a switch's) the user has set. A read fills a
// value only while the user has not set it, so that what the user chose before
// the read answered stays, and a Save that waited for the read stores it. The
// values are members of the model that owns this, known by their address.
class UserChoices
{
public:
    // The user set `value` to `chosen`. A change to what it already holds is no
    // choice (a widget echoing the model back).
    template <typename T>
    void set(T &value, std::type_identity_t<T> chosen)
    {
        if (value == chosen)
            return;
        value = std::move(chosen);
        m_chosen.insert(&value);
    }
    // A read's value for `value`, taken unless the user has set it; whether it
    // was taken.
    template <typename T>
    bool fill(T &value, std::type_identity_t<T> read) const
    {
        if (isSet(&value))
            return false;
        value = std::move(read);
        return true;
    }
    bool isSet(const void *value) const { return m_chosen.contains(value); }

private:
    QSet<const void *> m_chosen;
};
