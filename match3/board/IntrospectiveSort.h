#pragma once

#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

// The unstable introspective sort that orders the board's match lists. Both
// devices must order equal keys identically, so this is a fixed algorithm and
// not std::sort: ranges of up to 16 items use insertion sort (2 and 3 items
// compare-swap), longer ranges partition around a median-of-three pivot, and a
// range met with no depth budget left (2 * floor(log2 n) partitions) is
// heap-sorted.
//
// `compare(a, b)` answers <0, 0 or >0 like a three-way comparison.
namespace introsort {

inline constexpr int kInsertionThreshold = 16;

template <class T, class Compare>
class Sorter {
  public:
    Sorter(std::vector<T>& items, Compare& compare) : a_(items), cmp_(compare) {}

    // depthLimit < 0: the standard budget of 2 * floor(log2 n).
    void Sort(int depthLimit = -1) {
        const std::size_t n = a_.size();
        if (n < 2) return;
        const int depth =
            depthLimit >= 0 ? depthLimit : 2 * (static_cast<int>(std::bit_width(n)) - 1);
        IntroSort(0, static_cast<int>(n) - 1, depth);
    }

  private:
    void SwapIfGreater(int i, int j) {
        if (i != j && cmp_(a_[i], a_[j]) > 0) std::swap(a_[i], a_[j]);
    }
    void Swap(int i, int j) {
        if (i != j) std::swap(a_[i], a_[j]);
    }

    void IntroSort(int lo, int hi, int depthLimit) {
        while (hi > lo) {
            const int size = hi - lo + 1;
            if (size <= kInsertionThreshold) {
                if (size == 2) {
                    SwapIfGreater(lo, hi);
                } else if (size == 3) {
                    SwapIfGreater(lo, hi - 1);
                    SwapIfGreater(lo, hi);
                    SwapIfGreater(hi - 1, hi);
                } else {
                    InsertionSort(lo, hi);
                }
                return;
            }
            if (depthLimit == 0) {
                HeapSort(lo, hi);
                return;
            }
            --depthLimit;
            const int p = PickPivotAndPartition(lo, hi);
            IntroSort(p + 1, hi, depthLimit);
            hi = p - 1;
        }
    }

    int PickPivotAndPartition(int lo, int hi) {
        const int middle = lo + (hi - lo) / 2;
        SwapIfGreater(lo, middle);
        SwapIfGreater(lo, hi);
        SwapIfGreater(middle, hi);
        T pivot = a_[middle];
        Swap(middle, hi - 1);
        int left = lo;
        int right = hi - 1;
        while (left < right) {
            while (cmp_(a_[++left], pivot) < 0) {
            }
            while (cmp_(pivot, a_[--right]) < 0) {
            }
            if (left >= right) break;
            Swap(left, right);
        }
        Swap(left, hi - 1);
        return left;
    }

    void HeapSort(int lo, int hi) {
        const int n = hi - lo + 1;
        for (int i = n / 2; i >= 1; --i) DownHeap(i, n, lo);
        for (int i = n; i > 1; --i) {
            Swap(lo, lo + i - 1);
            DownHeap(1, i - 1, lo);
        }
    }

    void DownHeap(int i, int n, int lo) {
        T d = std::move(a_[lo + i - 1]);
        while (i <= n / 2) {
            int child = 2 * i;
            if (child < n && cmp_(a_[lo + child - 1], a_[lo + child]) < 0) ++child;
            if (!(cmp_(d, a_[lo + child - 1]) < 0)) break;
            a_[lo + i - 1] = std::move(a_[lo + child - 1]);
            i = child;
        }
        a_[lo + i - 1] = std::move(d);
    }

    void InsertionSort(int lo, int hi) {
        for (int i = lo; i < hi; ++i) {
            int j = i;
            T t = std::move(a_[i + 1]);
            while (j >= lo && cmp_(t, a_[j]) < 0) {
                a_[j + 1] = std::move(a_[j]);
                --j;
            }
            a_[j + 1] = std::move(t);
        }
    }

    std::vector<T>& a_;
    Compare& cmp_;
};

}  // namespace introsort

template <class T, class Compare>
void IntrospectiveSort(std::vector<T>& items, Compare compare) {
    introsort::Sorter<T, Compare>(items, compare).Sort();
}

// The same with a given depth budget (0 heap-sorts any range longer than 16).
template <class T, class Compare>
void IntrospectiveSortWithDepth(std::vector<T>& items, Compare compare, int depthLimit) {
    introsort::Sorter<T, Compare>(items, compare).Sort(depthLimit);
}
