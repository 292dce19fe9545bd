#pragma once

#include <QString>
#include <QWidget>

class EditPageFrame;
class TzButtonWidget;

// A screen drawn on an EditPageFrame that fills it (the group and the tag
// screens): the frame with the heading's icon, and what every such screen is
// asked from outside.
class FramedPage : public QWidget
{
public:
    explicit FramedPage(const QString &headingIcon, QWidget *parent = nullptr);

    EditPageFrame *frame() const { return m_frame; }
    QString title() const;
    QString headingText() const;
    TzButtonWidget *saveButton() const;
    // Validates the form's fields, as Save does first.
    bool validateForm();

protected:
    EditPageFrame *m_frame = nullptr;
};
