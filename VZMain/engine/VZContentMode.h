#pragma once

struct VZContentColumn;

// How a source reaches a chapter's images, chosen from its content column. The comic reader and
// the chapter download both choose here, then each does its own part of the mode.
enum class VZContentMode {
    NoRequest, // numbered images built from the chapter record
    PostRequest, // the chapter page by POST, then the column's list rule
    GetRequest, // the same by GET
    PageText, // the images read from the chapter pages' text
    OneImagePerPage, // a walk through pages that hold one image each
    WebPage, // the chapter page in a hidden web page
};

// The first mode whose switches the column has on, in the order the modes are listed; a column
// with none of them on loads its chapters in a web page.
VZContentMode VZContentModeOf(const VZContentColumn& column);
