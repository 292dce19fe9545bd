#pragma once

#include <QWidget>

class QPlainTextEdit;

// The search field of the contact list: a filled box with a search glyph before
// the text and a label that sits in the box while the field is empty and
// unfocused and floats to its top otherwise. The text has no line limit: Enter
// starts a new line and the box grows with its text.
class ContactSearchField : public QWidget
{
    Q_OBJECT
public:
    explicit ContactSearchField(QWidget *parent = nullptr);

    QString text() const;
    // Replaces the text without counting as the user's change.
    void setText(const QString &text);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    QPlainTextEdit *editor() const { return m_edit; }
    // Empties the field and puts the collapsed caret in it, focused.
    void clearAndFocus();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Only the user's own changes (typing, pasting, deleting).
    void textEdited(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool labelFloats() const;
    int textHeight() const;
    void placeEditor();
    void applyColors();

    QPlainTextEdit *m_edit;
    QString m_label;
    bool m_programmatic = false;
};
