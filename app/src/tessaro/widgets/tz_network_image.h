#pragma once

#include <QString>
#include <QWidget>

// A square picture from an address (100 x 100 unless told), as the contact list
// draws avatars: only http and https addresses are fetched (the address is
// written by users; "file:" and the like never reach the network stack), each
// once per run through AvatarCache, cut to its centred square. Until the picture
// has arrived, and for an empty or refused address, the square stays empty.
// A tap emits tapped(); there is no highlight. Tab reaches it, and Space or Enter
// taps it.
class TzNetworkImage : public QWidget
{
    Q_OBJECT
public:
    explicit TzNetworkImage(QWidget *parent = nullptr, int side = 100);

    void setAddress(const QString &address);
    QString address() const { return m_address; }
    // Whether the picture is drawn now (fetched and decoded).
    bool hasPicture() const;

    QSize sizeHint() const override { return {m_side, m_side}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_address;
    int m_side;
};
