/*
 * Keeps shared pictures in order and hands them out by position, refusing null pictures and
 * out-of-range positions.
 */
#include "gui/controls/LGuiImageList.h"

int LGuiImageList::Add(std::shared_ptr<const LGuiImage> image)
{
    if (!image)
        return -1;
    images_.push_back(std::move(image));
    return Count() - 1;
}

std::shared_ptr<const LGuiImage> LGuiImageList::At(int position) const
{
    if (position < 0 || position >= Count())
        return nullptr;
    return images_[static_cast<std::size_t>(position)];
}
