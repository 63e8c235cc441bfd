#pragma once
// Finding controls of our own classes. They declare no meta-object of
// their own, so QObject::findChild<T> would match any object of the Qt
// class below them; these check the real class.
#include <QObject>
#include <QString>

namespace qv::ui::test {

template <typename T>
QList<T*> FindAll(const QObject& parent, const QString& name = QString()) {
  QList<T*> found;
  for (QObject* child : parent.findChildren<QObject*>(name))
    if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
  return found;
}

template <typename T>
T* Find(const QObject& parent, const QString& name = QString()) {
  const QList<T*> found = FindAll<T>(parent, name);
  return found.isEmpty() ? nullptr : found.front();
}

}  // namespace qv::ui::test
