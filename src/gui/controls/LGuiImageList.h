#pragma once
// An ordered list of pictures that controls take their item images from by
// position (the images of an extended combo box's items). The pictures are
// shared: an item keeps the picture it took even when the list later goes.

#include <memory>
#include <vector>

class LGuiImage;

class LGuiImageList
{
public:
    // Appends the picture (null is refused); returns its position or -1.
    int Add(std::shared_ptr<const LGuiImage> image);
    int Count() const { return static_cast<int>(images_.size()); }
    // The picture at a position counted from 0; null outside the list.
    std::shared_ptr<const LGuiImage> At(int position) const;
    void Clear() { images_.clear(); }

private:
    std::vector<std::shared_ptr<const LGuiImage>> images_;
};
