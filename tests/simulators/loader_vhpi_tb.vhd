-- Loads LOAD_FILE into a memory of DEPTH words of WIDTH bits at word address
-- BASE (in hex) through load_file_vhpi and dumps the whole memory into
-- DUMP_FILE; with PARTLY, first makes word 1 partly unknown and word 2
-- wholly unknown. FIRST and LAST (hex) replace the range dumped; a digit
-- that is not hex is X, and the numbers are as long as their digits.
-- NUL_INSIDE puts a NUL and an x after the dump's file name.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.load_file_vhpi.all;

entity loader_vhpi_tb is
    generic (
        WIDTH : positive := 32;
        DEPTH : natural := 4096;
        BASE : string := "0";
        FIRST : string := "";
        LAST : string := "";
        NUL_INSIDE : boolean := false;
        LOAD_FILE : string := "";
        DUMP_FILE : string := "";
        PARTLY : boolean := false
    );
end entity;

architecture test of loader_vhpi_tb is
    function to_number(hex : string) return unsigned is
        variable number : unsigned(4 * hex'length - 1 downto 0);
        variable digit : integer;
    begin
        for at in hex'range loop
            digit := character'pos(hex(at)) - character'pos('0')
                     - 7 * boolean'pos(hex(at) >= 'A');
            if digit >= 0 and digit < 16 then
                number(4 * (hex'high - at) + 3 downto 4 * (hex'high - at)) := to_unsigned(digit, 4);
            else
                number(4 * (hex'high - at) + 3 downto 4 * (hex'high - at)) := "XXXX";
            end if;
        end loop;
        return number;
    end function;

    function given_or(hex : string; otherwise : unsigned) return unsigned is
    begin
        if hex = "" then
            return otherwise;
        end if;
        return to_number(hex);
    end function;

    function dump_name return string is
    begin
        if NUL_INSIDE then
            return DUMP_FILE & NUL & "x";
        end if;
        return DUMP_FILE;
    end function;

    constant base_address : unsigned := to_number(BASE);
    constant first_address : unsigned := given_or(FIRST, base_address);
    constant last_address : unsigned :=
        given_or(LAST, resize(base_address, 32) + DEPTH - 1);
begin
    width_16 : if WIDTH = 16 generate
        process
            variable memory : word16_array_pointer := new word16_array(0 to DEPTH - 1);
        begin
            if LOAD_FILE /= "" then
                load_file_read(LOAD_FILE, memory.all, base_address);
            end if;
            if PARTLY then
                memory(1)(3 downto 0) := "X01Z";
                memory(2) := (others => 'U');
            end if;
            if DUMP_FILE /= "" then
                load_file_write(dump_name, memory.all, first_address, last_address, base_address);
            end if;
            deallocate(memory);
            wait;
        end process;
    end generate;

    width_32 : if WIDTH = 32 generate
        process
            variable memory : word32_array_pointer := new word32_array(0 to DEPTH - 1);
        begin
            if LOAD_FILE /= "" then
                load_file_read(LOAD_FILE, memory.all, base_address);
            end if;
            if PARTLY then
                memory(1)(3 downto 0) := "X01Z";
                memory(2) := (others => 'U');
            end if;
            if DUMP_FILE /= "" then
                load_file_write(dump_name, memory.all, first_address, last_address, base_address);
            end if;
            deallocate(memory);
            wait;
        end process;
    end generate;

    width_64 : if WIDTH = 64 generate
        process
            variable memory : word64_array_pointer := new word64_array(0 to DEPTH - 1);
        begin
            if LOAD_FILE /= "" then
                load_file_read(LOAD_FILE, memory.all, base_address);
            end if;
            if PARTLY then
                memory(1)(3 downto 0) := "X01Z";
                memory(2) := (others => 'U');
            end if;
            if DUMP_FILE /= "" then
                load_file_write(dump_name, memory.all, first_address, last_address, base_address);
            end if;
            deallocate(memory);
            wait;
        end process;
    end generate;
end architecture;
