#pragma once
// What the favourites document's readers and its changes share: the texts of
// its nodes and the places of its elements.
#include "app/xmlfile.h"

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

namespace FavesDoc::Nodes {

inline QString Text(const char* utf8) { return XmlFile::Value(utf8); }
// What is written into the document: only characters the file can hold.
inline QByteArray Written(const QString& text) { return XmlFile::Clean(text).toUtf8(); }

inline bool Named(const pugi::xml_node& node, const char* name)
{
    return node.type() == pugi::node_element && qstrcmp(node.name(), name) == 0;
}

// A node's place among its parent's elements, and the element at a place.
inline int ElementIndex(const pugi::xml_node& node)
{
    int index = 0;
    for (pugi::xml_node before = node.previous_sibling(); before; before = before.previous_sibling())
        index += before.type() == pugi::node_element ? 1 : 0;
    return index;
}

inline pugi::xml_node NthElement(const pugi::xml_node& parent, int index)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && index-- == 0)
            return child;
    }
    return pugi::xml_node();
}

// Raises the generation (FavesDoc::Generation) after a change.
void Changed();

} // namespace FavesDoc::Nodes
