#pragma once

#include "tessaro/model/tessaro_model.h"
#include "tessaro/theme/text_style.h"

#include <QLineEdit>
#include <QValidator>
#include <QWidget>

#include <optional>

class QLabel;
class TessaroIconButton;

// Look of a TzTextField: a filled box with a 2 px outline whose colour tells idle,
// focused and error apart. Unset colours come from the theme (fill and idle outline
// secondaryBackground, focused outline secondaryText, error outline primary).
struct TzTextFieldStyle
{
    TextStyle textStyle{};
    TextStyle labelStyle{};
    std::optional<TextStyle> hintStyle{};
    std::optional<QColor> fillColor{};
    std::optional<QColor> borderColor{};
    std::optional<QColor> focusedBorderColor{};
    std::optional<QColor> errorBorderColor{};
    std::optional<QColor> errorTextColor{};
    qreal borderWidth = 2;
    qreal borderRadius = 12;
    int width = 370;
};

// A one-line text field with its label, an error line under it and optionally an
// eye toggle that shows or hides the text. The label sits in the box while the
// field is empty and unfocused and moves to the top edge otherwise. Validation runs
// only when asked (validate(), usually through TzForm).
class TzTextField : public QWidget
{
    Q_OBJECT
public:
    explicit TzTextField(const QString &label, const TzTextFieldStyle &style, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString &text) { m_edit->setText(text); }
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setHintText(const QString &hint) { m_edit->setPlaceholderText(hint); }
    void setStyle(const TzTextFieldStyle &style);
    // A width the field never exceeds, whatever its style asks (0: none); it
    // holds across style changes, so a column narrower than the style still fits.
    void setWidthLimit(int limit);

    // Hides the text and adds the eye toggle at the end of the box, next after
    // the text in the keyboard focus chain. The toggle flips `obscured` each
    // press (a click, Space or Enter).
    void setPasswordToggle(bool enabled);
    bool isObscured() const { return m_edit->echoMode() == QLineEdit::Password; }
    void setObscured(bool obscured);
    TessaroIconButton *eyeButton() const { return m_eye; }

    // Only the ASCII digits 0-9: anything else typed or pasted is dropped, the
    // caret staying after the digits it followed.
    void setDigitsOnly(bool digitsOnly);
    // Shown and selectable, never edited; a read-only field has no focus outline,
    // only the kit's focus ring once the keyboard has brought the focus to it.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_edit->isReadOnly(); }

    void setValidator(FieldValidator validator) { m_validator = std::move(validator); }
    // Runs the validator and shows its message; true when the text is accepted.
    bool validate();
    void clearError();
    QString errorText() const { return m_error; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void applyEditPalette();
    QRectF boxRect() const;
    void placeChildren();
    bool labelFloats() const;

    TzTextFieldStyle m_style;
    int m_widthLimit = 0;
    QString m_label;
    QString m_error;
    QLineEdit *m_edit = nullptr;
    TessaroIconButton *m_eye = nullptr;
    FieldValidator m_validator;
};

// The digits filter of text fields: keeps the ASCII digits 0-9 of the text and
// moves the caret to where it stood among them. Usable on any QLineEdit.
class TzDigitsOnlyValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// Holds the fields of one form and validates them all at once, the way a submit
// button asks; the first rejected field gets the keyboard focus.
class TzForm : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void addField(TzTextField *field);
    bool validate();

private:
    QList<QPointer<TzTextField>> m_fields;
};
