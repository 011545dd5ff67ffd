import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    id: mainWindow
    width: 1280
    height: 800
    visible: true
    title: "Ostrevane"
    color: "#222222"
}
