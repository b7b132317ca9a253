#pragma once

class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

// The "Login As" frame of the connection and news-server windows: the user
// name and the masked password, each with its caption, one above the other.
struct LoginFrame {
    QGroupBox* IDF_Login = nullptr;
    QLabel* IDC_Username = nullptr;
    QLineEdit* IDE_Username = nullptr;
    QLabel* IDC_Password = nullptr;
    QLineEdit* IDE_Password = nullptr;
};

LoginFrame MakeLoginFrame(QWidget* parent);
